#pragma once
// pelkXMLMashup: one XML document assembled from values held in other XML
// documents, local or fetched over HTTP. A map document's leaves hold
// references "source#path"; an optional "aliases" element names sources.
// Fetched sources are cached (never refreshed) until clearCache.
//
// One thread; fetching blocks it for the HTTP exchange.
#include <map>
#include <string>

#include "foundation/doc/doc_document.h"

class pelkXMLMashup {
public:
    pelkXMLMashup() = default;
    ~pelkXMLMashup();
    pelkXMLMashup(const pelkXMLMashup&) = delete;
    pelkXMLMashup& operator=(const pelkXMLMashup&) = delete;

    bool operator=(std::string* mapText);
    bool setMap(pelkXMLNode* map, bool copy);
    pelkXMLMashup& clear();
    void clearCache(std::string source);
    bool loadSource(std::string source);
    pelkXMLNode* find(std::string& key);
    pelkXMLNode* find(const char* key);
    std::string getValue(std::string key);
    std::string getValue(pelkXMLNode* node);
    void populate(pelkXMLNode* node);
    // The result document, owned by the caller; null without a usable map.
    pelkXMLDoc* AsXMLDoc();
    std::string AsXML();
    std::string AsXMLIndented();

private:
    void takeMapRoot(pelkXMLNode* root);

    pelkXMLDoc* mMapDoc = nullptr;
    pelkXMLNode* mMapRoot = nullptr;
    pelkXMLNode* mAliases = nullptr;
    bool mHasAliases = false;
    std::map<std::string, pelkXMLDoc*> mCache;
};
