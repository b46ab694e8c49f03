// pelkXMLNode: path queries and navigation; pelkXMLDoc's root query.
//
// Path queries and navigation over the document tree. A lookup never
// returns null: the not-found node stands for "nothing", and every lookup
// on it fails again, so callers chain lookups without checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_pool.h"

namespace {

// The part of `name` after one of its colons equals `step`: only the part
// as long as the step can, so the step must end the name behind a colon.
bool localNameEquals(const pelkQuickString& name, const pelkQuickString& step)
{
    if (!name.data || name.length <= 0)
        return false;
    const int32_t n = step.data && step.length > 0 ? step.length : 0;
    if (name.length <= n)
        return false;
    const char* tail = name.data + name.length - n;
    return tail[-1] == ':' && (n == 0 || std::memcmp(tail, step.data, static_cast<size_t>(n)) == 0);
}

// A descendant search reads the marks and child array of every node it
// passes: start loading the next sibling (one line) and the nodes a few
// blocks further on.
inline void prefetchSibling(pelkXMLNode* const* at, pelkXMLNode* const* end)
{
    pelkDocPool::prefetchNodesAhead(*at);
    if (at + 1 < end)
        __builtin_prefetch(at[1]);
}

// The child searches of one outermost path query that found nothing. A
// search is fixed by its node and the rest of the path (a pointer into the
// query's text), so the same pair fails again: each is searched once. Without
// this a path of many "//", "./" or ".." steps takes exponential time.
class FailedSearches {
public:
    bool contains(const void* node, const char* rest) const
    {
        return mFailed.count({node, rest}) != 0;
    }
    void add(const void* node, const char* rest) { mFailed.insert({node, rest}); }

private:
    struct Hash {
        size_t operator()(const std::pair<const void*, const char*>& key) const
        {
            const auto a = reinterpret_cast<uintptr_t>(key.first);
            const auto b = reinterpret_cast<uintptr_t>(key.second);
            return std::hash<uintptr_t>()(a * 0x9E3779B97F4A7C15ULL ^ b);
        }
    };
    std::unordered_set<std::pair<const void*, const char*>, Hash> mFailed;
};

// The memo of the query running on this thread; set by the outermost child
// search and shared by the searches nested in it.
thread_local FailedSearches* tFailedSearches = nullptr;

class FailedSearchesScope {
public:
    FailedSearchesScope()
        : mOwner(tFailedSearches == nullptr)
    {
        if (mOwner)
            tFailedSearches = &mOwn;
    }
    ~FailedSearchesScope()
    {
        if (mOwner)
            tFailedSearches = nullptr;
    }
    FailedSearchesScope(const FailedSearchesScope&) = delete;
    FailedSearchesScope& operator=(const FailedSearchesScope&) = delete;

    FailedSearches& memo() { return *tFailedSearches; }

private:
    bool mOwner;
    FailedSearches mOwn;
};

}  // namespace

// One step of a path: its name, and a position or an attribute test.
struct pelkXMLNode::PathStep {
    pelkQuickString name;
    int position = 1;
    bool attributeTest = false;
    pelkQuickString attributeName;
    pelkQuickString attributeValue;
    const char* after = nullptr;  // just past the step's predicate

    // False for a malformed predicate.
    bool read(const char* p)
    {
        const char* end = p;
        while (*end && *end != '/' && *end != '[')
            ++end;
        name.borrow(p, static_cast<int32_t>(end - p));
        after = end;
        if (*end != '[')
            return true;
        const char* q = end + 1;
        if (!*q)
            return false;
        if (*q == '@') {
            const int used =
                pelkXMLDoc::getAttributeFromCString(attributeName, attributeValue, q + 1, true);
            if (used <= 0 || q[1 + used] != ']')
                return false;
            attributeTest = true;
            after = q + 1 + used + 1;
            return true;
        }
        position = AsInt(q);
        const char* close = std::strchr(q, ']');
        if (!close)
            return false;
        after = close + 1;
        return true;
    }

    // The path after the step, which ends at its predicate or at the
    // text's end.
    const char* rest() const
    {
        const char* slash = std::strchr(after, '/');
        return slash ? slash + 1 : after + std::strlen(after);
    }

    bool matches(pelkXMLNode* node) const
    {
        if (!node->nodeNameEquals(name, true))
            return false;
        if (!attributeTest)
            return true;
        const pelkQuickString* stored = node->getEncodedAttributeValue(attributeName);
        return stored && *stored == attributeValue;
    }
};

bool pelkXMLNode::nameIs(const pelkQuickString& step) const
{
    // The first byte first: it sits beside the node's marks, so most names
    // are rejected without reading the name's slice (a line further on).
    const int32_t theirs = step.data && step.length > 0 ? step.length : 0;
    if (theirs > 0 && nameHead != step.data[0])
        return false;
    const pelkQuickString& name = cold()->nodeName;
    const int32_t own = name.data && name.length > 0 ? name.length : 0;
    if (own != theirs)
        return false;
    return own == 0 || std::memcmp(name.data, step.data, static_cast<size_t>(own)) == 0;
}

bool pelkXMLNode::nodeNameEquals(const pelkQuickString& step, bool localNames) const
{
    if (nameIs(step))
        return true;
    // Without an extra record the name attribute is empty (which an empty
    // step names); without a colon the name has no local part.
    if (!hasExtra && !(localNames && nameHasColon))
        return !step.data || step.length <= 0;
    const pelkQuickString& nameAttribute = nameAttributeText();
    if (nameAttribute == step)
        return true;
    if (!localNames)
        return false;
    return (nameHasColon && localNameEquals(cold()->nodeName, step))
           || localNameEquals(nameAttribute, step);
}

bool pelkXMLNode::nodeNameEquals(const char* step, bool localNames) const
{
    return nodeNameEquals(pelkQuickString(step ? step : "", false), localNames);
}

pelkXMLNode* pelkXMLNode::find(const char* path, bool deep)
{
    pelkXMLNode* const none = returnNotFound();
    if (!path || !*path || notFound())
        return none;
    pelkXMLNode* current = this;
    const char* p = path;
    if (p[0] == '/' && p[1] != '/') {
        while (current->cold()->parentNode)
            current = current->cold()->parentNode;
        ++p;
        if (!*p)
            return current;
        const char* slash = std::strchr(p, '/');
        pelkQuickString first;
        first.borrow(p, static_cast<int32_t>(slash ? slash - p : std::strlen(p)));
        if (!current->nodeNameEquals(first, true))
            return none;
        if (!slash)
            return current;
        p = slash + 1;
    }
    bool descendant = false;
    if (p[0] == '/' && p[1] == '/') {
        descendant = true;
        p += 2;
    }
    return current->resumePath(p, deep, descendant);
}

pelkXMLNode* pelkXMLNode::resumePath(const char* p, bool deep, bool descendant)
{
    pelkXMLNode* const none = returnNotFound();
    pelkXMLNode* current = this;
    bool matched = false;
    while (*p) {
        matched = false;
        while (p[0] == '.' && p[1] == '/')
            p += 2;
        if (p[0] == '.' && p[1] == '.') {
            current = current->cold()->parentNode;
            if (!current)
                return none;
            p += 2;
            if (*p == '/')
                ++p;
        }
        PathStep step;
        if (!step.read(p))
            return none;
        if (step.position == 1 && !step.attributeTest && current->nodeNameEquals(step.name, true)) {
            matched = true;
        } else if (pelkXMLNode* child = current->childMatching(step)) {
            current = child;
            matched = true;
            deep = false;
        }
        if (matched || (!descendant && !deep)) {
            // An unmatched step is passed over; C stays where it was.
            p = step.rest();
            continue;
        }
        // Each child searched as find(p, true) would search it: an empty
        // rest (a last step left empty after "./" or "..") finds nothing
        // there. A path that starts with "/", "./" or ".." means something
        // else at every node, so only a plain step takes the shared search.
        if (!*p)
            return none;
        const bool plain = p[0] != '/' && !(p[0] == '.' && (p[1] == '/' || p[1] == '.'));
        if (plain)
            return current->searchBelow(step);
        FailedSearchesScope scope;
        for (pelkXMLNode* child : current->children()) {
            if (scope.memo().contains(child, p))
                continue;
            pelkXMLNode* found = child->find(p, true);
            if (!found->notFound())
                return found;
            scope.memo().add(child, p);
        }
        return none;
    }
    return matched ? current : none;
}

pelkXMLNode* pelkXMLNode::childMatching(const PathStep& step)
{
    int count = 0;
    const pelkChildList list = children();  // a search changes no list
    for (pelkXMLNode* const* at = list.begin(); at != list.end(); ++at) {
        prefetchSibling(at, list.end());
        if (step.matches(*at) && ++count == step.position)
            return *at;
    }
    return nullptr;
}

// find(p, true) on every child in turn, `step` being the plain step at p
// that this node did not match and fewer than step.position of its
// children did. For each child the same: its step.position-th matching
// child ends the search (the child's find goes on from its match, and
// ends there), else the first result below one of its children.
//
// One pass over each child list: a child is tested against the step and
// searched below at once. A later match outranks whatever was found below
// the children before it, so that result is only kept (and nothing more
// searched below) until the list ends without enough matches.
pelkXMLNode* pelkXMLNode::searchBelow(const PathStep& step)
{
    pelkXMLNode* below = returnNotFound();
    int count = 0;
    const pelkChildList list = children();  // a search changes no list
    for (pelkXMLNode* const* at = list.begin(); at != list.end(); ++at) {
        prefetchSibling(at, list.end());
        pelkXMLNode* child = *at;
        if (step.matches(child) && ++count == step.position) {
            const char* rest = step.rest();
            return *rest ? child->resumePath(rest, false, false) : child;
        }
        if (below->notFound() && !child->children().empty())
            below = child->searchBelow(step);
    }
    return below;
}

pelkXMLNode* pelkXMLNode::findFromRoot(const char* path)
{
    if (notFound())
        return this;
    if (getXMLDoc())
        return getXMLDoc()->find(path);
    pelkXMLNode* top = this;
    while (top->cold()->parentNode)
        top = top->cold()->parentNode;
    return top->find(path, false);
}

pelkXMLNode* pelkXMLNode::nextSibling(const char* name)
{
    pelkXMLNode* const none = returnNotFound();
    if (notFound() || !cold()->parentNode)
        return none;
    const bool any = !name || !*name;
    bool seen = false;
    for (pelkXMLNode* sibling : cold()->parentNode->children()) {
        if (!seen) {
            seen = sibling == this;
            continue;
        }
        if (any || sibling->nodeNameEquals(name, true))
            return sibling;
    }
    return none;
}

int pelkXMLNode::getNodeChildPosition() const
{
    if (!cold()->parentNode || notFound())
        return -1;
    return cold()->parentNode->children().indexOf(this);
}

std::string pelkXMLNode::getPath() const
{
    // Collected bottom up and written top down: inserting each name at the
    // front would move the whole text once per level.
    std::vector<const pelkQuickString*> names;
    for (const pelkXMLNode* node = this; node && !node->notFound(); node = node->cold()->parentNode)
        names.push_back(&node->cold()->nodeName);
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        if ((*name)->data && (*name)->length > 0)
            path.append((*name)->data, static_cast<size_t>((*name)->length));
    return path;
}

bool pelkXMLNode::getFirstAttributeOf(const char* first, const char* second, std::string& out)
{
    if (notFound())
        return false;
    std::string value;
    if ((first && decodeAttribute(value, first)) || (second && decodeAttribute(value, second))) {
        out = value;
        return true;
    }
    return false;
}

std::string pelkXMLNode::getAttributeOrChildValue(const char* name)
{
    if (notFound() || !name)
        return {};
    if (attributeList().find(name))
        return getAttribute(name, "");
    return find(name, false)->getValue();
}

pelkXMLNode* pelkXMLDoc::find(const char* path)
{
    return rootNode ? rootNode->find(path, false) : pelkXMLNode::returnNotFound();
}
