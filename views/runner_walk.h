#pragma once
// The runners of a walk over one of a market's orders (position -> key).
// The orders mostly list the runners in key order, so each look first tries
// the runner after the one found last: one compare instead of a search.
// The answers are those of the map's own look-ups. The caller holds the
// market lock for the walk; nothing erases a runner meanwhile.
#include <iterator>
#include <map>
#include <string>

#include "market/runners.h"

class OVRunnerWalk {
public:
    using Runners = std::map<std::string, pelkRunners>;

    explicit OVRunnerWalk(Runners& runners)
        : mRunners(runners),
          mNext(runners.end())
    {
    }

    // As runners.find(key): null when the market has no such runner.
    pelkRunners* find(const std::string& key)
    {
        const auto found = nextIs(key) ? mNext : mRunners.find(key);
        if (found == mRunners.end())
            return nullptr;
        mNext = std::next(found);
        return &found->second;
    }

    // As runners[key]: a key without a runner gets an empty one.
    pelkRunners& at(const std::string& key)
    {
        const auto found = nextIs(key) ? mNext : mRunners.try_emplace(key).first;
        mNext = std::next(found);
        return found->second;
    }

private:
    bool nextIs(const std::string& key) const
    {
        return mNext != mRunners.end() && mNext->first == key;
    }

    Runners& mRunners;
    Runners::iterator mNext;  // valid across inserts; no erase during a walk
};
