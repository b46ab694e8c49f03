/*
 * Resolves references of the form source#path against cached XML documents and writes the values
 * into a copy of a map document. Rendering goes from AsXMLDoc through populate and getValue to
 * find, which loads a source on its first use. The map root and the aliases node are borrowed
 * pointers, set together in takeMapRoot, while the cache owns its documents. A map has to be set
 * before rendering.
 */
#include "net/xml_mashup.h"

#include <memory>

#include "foundation/text.h"
#include "net/http_request.h"
#include "net/string_search.h"
#include "net/web_address.h"

pelkXMLMashup::~pelkXMLMashup() { clear(); }

void pelkXMLMashup::takeMapRoot(pelkXMLNode* root)
{
    mMapRoot = root;
    mAliases = root ? root->find("aliases", false) : pelkXMLNode::returnNotFound();
    mHasAliases = mAliases->found();
}

bool pelkXMLMashup::operator=(std::string* mapText)
{
    // The old map and cache go first, so a null or unparsable text leaves no map root behind.
    clear();
    mMapDoc = new pelkXMLDoc();
    mMapDoc->setCopyOnAssignment(true);
    if (!mapText || !(*mMapDoc = *mapText))
        return false;
    takeMapRoot(mMapDoc->getRootNode());
    return true;
}

bool pelkXMLMashup::setMap(pelkXMLNode* map, bool copy)
{
    if (copy) {
        // Serialised before the assignment clears this object, so the map may be a node of the
        // present map document.
        std::string text = map ? map->AsXML() : std::string();
        return *this = &text;
    }
    // Without a copy the map stays the caller's: it is not deleted here and must outlive its use.
    takeMapRoot(map);
    return true;
}

pelkXMLMashup& pelkXMLMashup::clear()
{
    clearCache("");
    delete mMapDoc;
    mMapDoc = nullptr;
    mMapRoot = nullptr;
    mAliases = nullptr;
    mHasAliases = false;
    return *this;
}

// An empty source name empties the whole cache. Nodes that find returned from a deleted document
// must not be used afterwards.
void pelkXMLMashup::clearCache(std::string source)
{
    if (!source.empty()) {
        const auto entry = mCache.find(source);
        if (entry != mCache.end()) {
            delete entry->second;
            mCache.erase(entry);
        }
        return;
    }
    for (auto& entry : mCache)
        delete entry.second;
    mCache.clear();
}

bool pelkXMLMashup::loadSource(std::string source)
{
    pelkHTTPRequest request;
    if (hasWebScheme(source, false))
        request.invokeRequest(source, pelkHTTPRequest::methodKeep, nullptr);
    pelkXMLDoc*& document = mCache[source];
    if (!document)
        document = new pelkXMLDoc();
    return *document = request.replyText;
}

pelkXMLNode* pelkXMLMashup::find(const char* key)
{
    std::string text = key ? key : "";
    return find(text);
}

pelkXMLNode* pelkXMLMashup::find(std::string& key)
{
    std::string reference = key;
    // A bare key such as "price" is looked up in the map first; if the leaf there reads
    // "rates#usd", the source is "rates" and the path "usd".
    if (mMapRoot && reference.find('#') == std::string::npos && !hasWebScheme(reference, false))
        reference = mMapRoot->find(reference.c_str(), false)->getValue();
    if (reference.empty())
        return pelkXMLNode::returnNotFound();
    const std::vector<std::string> parts = SplitString(reference, "#");
    std::string source = parts[0];
    const std::string path = parts.size() > 1 ? parts[1] : "";
    if (mHasAliases && !hasWebScheme(source, false)) {
        const std::string aliased = mAliases->find(source.c_str(), false)->getValue();
        if (!aliased.empty())
            source = aliased;
    }
    auto cached = mCache.find(source);
    // loadSource stores a document even when the fetch or the parse fails, so find does not try
    // that source again until its entry is cleared.
    if (cached == mCache.end() || !cached->second) {
        loadSource(source);
        cached = mCache.find(source);
    }
    pelkXMLDoc* document = cached->second;
    if (path.empty())
        return document->getRootNode() ? document->getRootNode() : pelkXMLNode::returnNotFound();
    return (*document)[path.c_str()];
}

std::string pelkXMLMashup::getValue(std::string key)
{
    if (key.find('@') == std::string::npos)
        return find(key)->getValue();
    // "s#item[@id='7']@name" splits in three; the loop rejoins the first two, leaving the path
    // "s#item[@id='7']" and the attribute "name".
    std::vector<std::string> parts = SplitString(key, "@");
    // An "@" inside a path's attribute test belongs to the path.
    while (parts.size() > 1 && !parts[0].empty() && parts[0].back() == '[') {
        parts[0] += "@" + parts[1];
        parts.erase(parts.begin() + 1);
    }
    pelkXMLNode* node = find(parts[0]);
    return parts.size() > 1 ? node->getAttribute(parts[1], "") : node->getValue();
}

std::string pelkXMLMashup::getValue(pelkXMLNode* node) { return getValue(node->getValue()); }

void pelkXMLMashup::populate(pelkXMLNode* node)
{
    for (int i = 0; i < node->childCount(); ++i)
        populate(node->childAt(i));
    if (node->childCount() == 0 && node->getValue().find('#') != std::string::npos) {
        std::string value = getValue(node);
        *node << value;
    }
}

pelkXMLDoc* pelkXMLMashup::AsXMLDoc()
{
    if (!mMapRoot)
        return nullptr;
    // Working on a parsed copy keeps the references in the map, so a later rendering can resolve
    // them again.
    std::string text = mMapRoot->AsXML();
    if (mHasAliases) {
        pelkStringSearch search(text);
        if (search.find("<aliases>", "</aliases>").found())
            search.eraseOuter();
    }
    auto document = std::make_unique<pelkXMLDoc>();
    if (!(*document = text) || !document->getRootNode())
        return nullptr;
    populate(document->getRootNode());
    return document.release();
}

std::string pelkXMLMashup::AsXML()
{
    std::unique_ptr<pelkXMLDoc> document(AsXMLDoc());
    return document ? document->AsXML("", false) : std::string();
}

std::string pelkXMLMashup::AsXMLIndented()
{
    std::unique_ptr<pelkXMLDoc> document(AsXMLDoc());
    return document ? document->AsXMLIndented(nullptr) : std::string();
}
