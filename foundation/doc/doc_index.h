#pragma once
// A cursor over one of a document's named indexes (pelkXMLDoc::createIndex):
// look-ups by key and steps through a key range, in key order. Valid while
// the index is neither rebuilt nor freed; one thread at a time.
#include <map>
#include <string>

#include "foundation/doc/doc_document.h"

class pelkXMLDocIndex {
public:
    using Map = std::multimap<std::string, pelkXMLNode*>;

    explicit pelkXMLDocIndex(Map* index)
        : index(index)
    {
    }

    // The decoded value of the first node stored under `key`; empty, with
    // `found` false, when there is none.
    std::string find(const char* key);
    std::string findFirstInRange(const char* low, const char* high);
    std::string findNextInRange();
    std::string getLastValue();
    std::string getLastKey();
    bool isFound() const { return found; }

private:
    Map* index = nullptr;
    Map::iterator current;
    Map::iterator rangeEnd;
    bool found = false;
    bool inRange = false;
};
