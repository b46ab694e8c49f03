// pelkXMLDoc: construction, node creation and ownership, clear and errors.
#include "foundation/doc/doc_document.h"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/doc/doc_pool.h"
#include "foundation/doc/doc_pool_batch.h"

namespace {
std::atomic<bool> copyDefault{true};

// Copies of texts to parse from this size on are mapped from the system
// (see pelkDocPool::mapText).
constexpr size_t mapSourceFrom = 1024 * 1024;
}  // namespace

bool pelkXMLDoc::getCopyOnAssignmentDefault()
{
    return copyDefault.load(std::memory_order_relaxed);
}

void pelkXMLDoc::setCopyOnAssignmentDefault(bool copy)
{
    copyDefault.store(copy, std::memory_order_relaxed);
}

pelkXMLDoc::pelkXMLDoc()
    : copyOnAssignment(getCopyOnAssignmentDefault())
{
}

pelkXMLDoc::~pelkXMLDoc() { clear(); }

pelkXMLDoc& pelkXMLDoc::setCopyOnAssignment(bool copy)
{
    copyOnAssignment = copy;
    return *this;
}

pelkXMLNode* pelkXMLDoc::setRootNode(pelkXMLNode* node)
{
    if (node && node->notFound())
        return nullptr;
    rootNode = node;
    if (node)
        node->nodeType = xmlNodeRoot;
    return node;
}

// One batch per kind of slab, so a run of one kind is not cut by blocks
// of another.
struct pelkXMLDoc::DyingBlocks {
    pelkDocPool::ReleaseBatch nodes{pelkDocPool::treeNodeBlocks};
    pelkDocPool::ReleaseBatch firstArrays;  // first child arrays (the pool's 32-byte kind)
    pelkDocPool::ReleaseBatch arrays;       // larger pooled child arrays
};

void pelkXMLDoc::takeOutLeaving(int32_t marked)
{
    DyingBlocks dying;
    nodes.eraseMarked(
        marked, [](const pelkXMLNode* node) { return node->leavingList; },
        [&dying](pelkXMLNode* node) {
            node->leavingList = false;
            if (node->refCount <= 0)
                deleteInBatch(node, dying);
        });
}

// Inline into the clear's walk, which calls it for every node: most are
// leaves, whose child list owns no block and costs no call.
[[gnu::always_inline]] inline void pelkXMLDoc::deleteInBatch(pelkXMLNode* node, DyingBlocks& dying)
{
    if (node->childArray)
        node->dropChildren(dying.firstArrays, dying.arrays);
    if (node->holdsNothing()) {  // its destructor would do nothing
        dying.nodes.release(node);
    } else {
        delete node;
    }
}

bool pelkXMLDoc::addParsedAttribute(pelkXMLNode* node, const pelkQuickString& key,
                                    const pelkQuickString& value, bool json)
{
    pelkKeyValuePair* pair = nullptr;
    if (node != lastWideNode && !wideAttributes.empty()) {
        const auto wide = wideAttributes.find(node);
        if (wide != wideAttributes.end()) {
            lastWideNode = node;
            lastWide = &wide->second;
        }
    }
    if (node == lastWideNode) {
        pair = lastWide->append(key, value);  // merged by mergeWideAttributes
    } else {
        pelkXMLNode::Extra* extra = node->tryMore();  // attributes live there
        if (!extra)
            return false;
        pelkKeyValueAppender appender(extra->attributes);  // a short walk
        pair = appender.updateOrAdd(key, value);
        if (appender.size() > pelkKeyValueAppender::hashFrom)
            wideAttributes.emplace(node, std::move(appender));
    }
    if (!pair)
        return false;
    if (json)
        pair->valueIsJSON = true;
    if (key.length == 4 && std::memcmp(key.data, "name", 4) == 0)
        node->extra()->nameAttribute = value;  // made with the first attribute
    return true;
}

void pelkXMLDoc::mergeWideAttributes()
{
    for (auto& wide : wideAttributes)
        wide.second.mergeDuplicates();
    wideAttributes.clear();
    lastWideNode = nullptr;
}

namespace {
// The node `make` returns, or null when no memory is left.
template <class Make>
pelkXMLNode* newNode(Make make) noexcept
{
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

pelkXMLNode* pelkXMLDoc::createNode(const pelkQuickString& name)
{
    return adopt(newNode([&] { return new (blocks, this) pelkXMLNode(name); }));
}

pelkXMLNode* pelkXMLDoc::createNode(const char* name, bool copy)
{
    pelkQuickString slice(name ? name : "", copy);
    return createNode(slice);
}

pelkXMLNode* pelkXMLDoc::createNode(const pelkXMLNode* node, bool structureOnly)
{
    return adopt(newNode([&] { return new (blocks, this) pelkXMLNode(node, structureOnly); }));
}

int pelkXMLDoc::detachNode(pelkXMLNode* node)
{
    if (!node || node->notFound())
        return -1;
    // The caller may keep it past this document and its source.
    node->ownTexts();
    nodes.erase(node);
    return node->release();
}

bool pelkXMLDoc::moveNodeMemory(pelkXMLDoc& other)
{
    if (&other == this)
        return true;
    // The other document's blocks name this one from here on. Nodes it
    // lists from other blocks are named in their extra records: made
    // first, so running out of memory moves nothing.
    bool records = true;
    other.nodes.forEach([&records](pelkXMLNode* node) {
        if (node->ownerApart && records)
            records = node->tryMore() != nullptr;
    });
    if (!records || !nodes.reserveSplice(other.nodes) || !blocks.adopt(other.blocks, this))
        return false;
    other.nodes.forEach([this](pelkXMLNode* node) {
        if (node->ownerApart)
            node->ownedBy(this);  // its record is made
    });
    nodes.splice(other.nodes);  // room made above: cannot fail
    other.rootNode = nullptr;   // it holds no node any more
    // What the other document knew of its nodes' links moves with them.
    keptParentLinks.insert(other.keptParentLinks.begin(), other.keptParentLinks.end());
    other.keptParentLinks.clear();
    linksAcross = linksAcross || other.linksAcross;
    other.linksAcross = false;
    retainedSome = retainedSome || other.retainedSome;
    other.retainedSome = false;
    return true;
}

void pelkXMLNode::releaseMountsBeforeDocumentClear()
{
    for (pelkXMLNode* child : children())
        if (isMountedChild(child) && child->refCount > 1)
            child->release();
}

void pelkXMLNode::unlinkBeforeDocumentClear()
{
    // Nodes of the same document that die in the same clear need no care.
    auto dies = [doc = getXMLDoc()](const pelkXMLNode* node) {
        return node->getXMLDoc() == doc && node->refCount <= 1;
    };
    if (cold()->parentNode && !dies(cold()->parentNode))
        unlinkFromParent();
    dropKeptChildLinks();
    for (pelkXMLNode* child : children())
        if (child->cold()->parentNode == this && !dies(child))
            child->cold()->parentNode = nullptr;
}

void pelkXMLDoc::clear()
{
    // Nodes linked with nodes that outlive them are unlinked first, while
    // every node is still alive: mounts are released, so the counts say
    // which nodes die, then the links between dying and living nodes are
    // cut. A document linked with no other, whose nodes all die, only
    // frees them.
    bool unlink = linksAcross || !keptParentLinks.empty();
    // Only a node someone retained can outlive the clear: without one, the
    // nodes are not even looked at twice.
    if (!unlink && retainedSome)
        nodes.forEach([&unlink](pelkXMLNode* node) {
            unlink = unlink || node->refCount > 1;  // a caller keeps it alive
        });
    if (unlink) {
        auto eachDying = [this](void (pelkXMLNode::*step)()) {
            nodes.forEach([step](pelkXMLNode* node) {
                if (node->refCount <= 1)
                    (node->*step)();
            });
        };
        eachDying(&pelkXMLNode::releaseMountsBeforeDocumentClear);
        eachDying(&pelkXMLNode::unlinkBeforeDocumentClear);
        // Links remove() kept between nodes that both outlive the clear:
        // the parent leaves the document that records the link, and a
        // parent outside any document keeps none (keepParentLink).
        for (auto& [parent, child] : keptParentLinks) {
            child->cold()->parentNode = nullptr;
            child->parentLinkKept = false;
        }
        keptParentLinks.clear();
    }
    // A root mounted in another document (operator+) must outlive the
    // mount: the host would hold a node whose document is gone.
    assert(!rootNode || rootNode->getRefCount() <= 1);
    // The slab being carved is put down first, so that a slab all of
    // whose nodes die goes back in one step. Nodes die in creation order,
    // so most runs of them share a slab; one that holds nothing but its
    // block and child array, and that only the document holds (most of a
    // parse's), is not written: its block goes with its slab's.
    blocks.putDown();
    {
        DyingBlocks dying;  // given back as the block ends
        nodes.drainBySlab(
            [&dying](pelkXMLNode* node) {
                if (node->refCount != 1 || !node->holdsOnlyChildren())
                    return false;
                if (node->childArray)  // the node is not written: its block goes
                    pelkNodeChildren::release(node->word.array.head(), dying.firstArrays,
                                              dying.arrays);
                return true;
            },
            [&dying](pelkXMLNode* node) {
                pelkXMLNode::prefetchWholeNodesAhead(node);
                if (--node->refCount <= 0) {  // a node of the list: never the not-found node
                    deleteInBatch(node, dying);
                } else {
                    // Kept alive by a caller, who deletes it: it outlives
                    // the source its texts slice.
                    node->ownTexts();
                    node->ownedBy(nullptr);
                }
            },
            [&dying](uintptr_t slab, const uint64_t* bits, int64_t count) {
                dying.nodes.flush();  // its count must be down to the blocks given here
                pelkDocPool::releaseNodeBlocks(slab, bits, count);
            });
    }
    blocks.putDown();  // one a user pointer's deleter made nodes from
    keptParentLinks.clear();
    blocks.dropIdleCells();  // the nodes taken over are gone
    linksAcross = false;
    retainedSome = false;
    rootNode = nullptr;
    nodesListed.clear();
    if (ownsSource && sourceMapped)
        pelkDocPool::unmapText(source);
    else if (ownsSource)
        std::free(source);
    ownsSource = false;
    sourceMapped = false;
    source = cursor = tagStart = sourceEnd = scanBegin = nullptr;
    jsonTexts = nullptr;
    tokenName.clear();
    tokenValue.clear();
    lastErrorCode = OK;
    errorDesc.clear();
    errorNear.clear();
    errorNearKept = false;
    // Indexes and subsets point into the tree: keep the index names only.
    for (auto& index : indexes)
        index.second.clear();
    subsetNodes.clear();
    wideAttributes.clear();
    lastWideNode = nullptr;
}

pelkArray& pelkXMLDoc::getNodes()
{
    if (nodesListedAt != nodes.changeCount() || nodesListed.length() != nodes.size()) {
        nodesListedAt = notBuilt;
        nodes.copyTo(nodesListed);
        nodesListedAt = nodes.changeCount();
    }
    return nodesListed;
}

const char* pelkXMLDoc::getDocName() { return docName.empty() ? "" : docName.c_str(); }

void pelkXMLDoc::deleteUserPtr(void* p)
{
    if (userPtrDeleteFunction)
        userPtrDeleteFunction(p);
}

const char* pelkXMLDoc::getErrorEnumString() const
{
    static const char* const names[] = {
        "OK",
        "NO_MEMORY",
        "SOURCE_INVALID",
        "PARSE_UNEXPECTED_CLOSE_TAG",
        "PARSE_OPEN_TAG_EXPECTED",
        "PARSE_CLOSE_TAG_MALFORMED",
        "PARSE_COMMENT_ERROR",
        "PARSE_ATTRIBUTE_EXPECTED",
        "PARSE_VALUE_EXPECTED",
        "PARSE_NAME_INVALID",
        "PARSE_JSON_MALFORMED",
        "PARSE_DOCTYPE_MALFORMED",
    };
    const int code = static_cast<int>(lastErrorCode);
    if (code < 0 || code > PARSE_DOCTYPE_MALFORMED)
        return "Unknown";
    return names[code];
}

namespace {

// Up to 100 bytes of `begin`'s text from `offset` on, to its end or a NUL.
std::string textNear(const char* begin, const char* end, int32_t offset)
{
    const char* near = begin + offset;
    return std::string(near, strnlen(near, std::min<size_t>(100, static_cast<size_t>(end - near))));
}

}  // namespace

std::string pelkXMLDoc::getErrorDescVerbose() const
{
    std::string text = "Error Code:  " + std::to_string(static_cast<int>(lastErrorCode));
    text += "\nError String:";
    text += getErrorEnumString();
    text += "\nError Line:  " + std::to_string(errorLine);
    text += "\nError Col:   " + std::to_string(errorColumn);
    text += "\nError Offset:" + std::to_string(errorOffset);
    text += "\nDescription: " + errorDesc;
    if (errorNearKept) {
        text += "\nError is near: ";
        text += errorNear;
    } else if (source && errorOffset >= 0 && sourceEnd - source >= errorOffset) {
        text += "\nError is near: ";
        text += textNear(source, sourceEnd, errorOffset);
    }
    return text;
}

void pelkXMLDoc::keepErrorNear()
{
    // The caller's text may be gone when the error is read.
    errorNearKept = scanBegin != nullptr;
    errorNear.clear();
    if (errorNearKept && errorOffset >= 0 && sourceEnd - scanBegin >= errorOffset)
        errorNear = textNear(scanBegin, sourceEnd, errorOffset);
}

pelkXMLDoc::errorCode pelkXMLDoc::setError(errorCode code, std::string text)
{
    lastErrorCode = code;
    errorDesc = std::move(text);
    errorLine = errorColumn = 1;
    errorOffset = 0;
    const char* begin = scanBegin ? scanBegin : source;
    if (!begin || !cursor || cursor < begin || cursor > sourceEnd) {
        errorLine = errorColumn = 0;
        keepErrorNear();
        return code;
    }
    errorOffset = static_cast<int32_t>(cursor - begin);
    keepErrorNear();
    for (const char* p = begin; p < cursor; ++p) {
        if (*p == '\n') {
            ++errorLine;
            errorColumn = 1;
        } else {
            ++errorColumn;
        }
    }
    return code;
}

pelkXMLDoc::errorCode pelkXMLDoc::setErrorNoPosition(errorCode code, std::string text)
{
    lastErrorCode = code;
    errorDesc = std::move(text);
    errorLine = errorColumn = errorOffset = 0;
    keepErrorNear();
    return code;
}

bool pelkXMLDoc::loadSource(const char* text, long length)
{
    if (length < 0) {
        setErrorNoPosition(SOURCE_INVALID, "Source length must be positive");
        return false;
    }
    if (!text)
        return false;  // nothing to parse; no error code
    if (length > 0) {
        const size_t bytes = static_cast<size_t>(length) + 1;
        const bool mapped = bytes >= mapSourceFrom;
        auto* copy = static_cast<char*>(mapped ? pelkDocPool::mapText(bytes) : std::malloc(bytes));
        if (!copy) {
            setErrorNoPosition(NO_MEMORY, "Malloc failed");
            return false;
        }
        std::memcpy(copy, text, static_cast<size_t>(length));
        copy[length] = 0;
        source = copy;
        ownsSource = true;
        sourceMapped = mapped;
        // The text ends at its first NUL: every scan may rely on it.
        sourceEnd = copy + std::strlen(copy);
    } else {
        source = const_cast<char*>(text);
        sourceEnd = source + std::strlen(text);
    }
    cursor = source;
    return sourceEnd > source;
}
