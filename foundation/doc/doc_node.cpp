// pelkXMLNode: construction, fields, the not-found node and parse-time links.
#include "foundation/doc/doc_node.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_pool.h"

static_assert(sizeof(pelkXMLNode) == pelkDocPool::treeNodeBlockSize,
              "the block size follows the node");

constinit thread_local void* pelkXMLNode::newBlock = nullptr;

void* pelkXMLNode::operator new(size_t)
{
    if (void* p = pelkDocPool::allocate(pelkDocPool::treeNodeBlocks, sizeof(pelkXMLNode)))
        return newBlock = p;
    throw std::bad_alloc();
}

void* pelkXMLNode::operator new(size_t, const std::nothrow_t&) noexcept
{
    return newBlock = pelkDocPool::allocate(pelkDocPool::treeNodeBlocks, sizeof(pelkXMLNode));
}

void* pelkXMLNode::operator new(size_t, pelkDocPool::DocBlocks& blocks, pelkXMLDoc* doc)
{
    if (void* p = blocks.allocate(doc))
        return newBlock = p;
    throw std::bad_alloc();
}

void pelkXMLNode::releaseNodeBlock(void* p) noexcept
{
    // A block whose node was never made (an argument of its constructor
    // threw): a node made at that address later by other means must not
    // take it for one operator new handed out.
    if (newBlock == p)
        newBlock = nullptr;
    pelkDocPool::release(pelkDocPool::treeNodeBlocks, p);
}

void pelkXMLNode::operator delete(void* p) noexcept { releaseNodeBlock(p); }

void pelkXMLNode::operator delete(void* p, const std::nothrow_t&) noexcept { releaseNodeBlock(p); }

void pelkXMLNode::operator delete(void* p, pelkDocPool::DocBlocks&, pelkXMLDoc*) noexcept
{
    releaseNodeBlock(p);
}

void pelkXMLNode::makeCold()
{
    if (newBlock == this) {
        newBlock = nullptr;
        ::new (pelkDocPool::coldOf(this)) Cold;
        return;
    }
    auto fields = std::make_unique<Cold>();
    more().cold = fields.release();
    coldApart = true;
}

void pelkXMLNode::dropCold() noexcept
{
    if (coldApart)
        delete extra()->cold;
    else
        cold()->~Cold();
}

pelkXMLNode::pelkXMLNode(const char* name)
{
    cold()->nodeName.strdup(name ? name : "", 0);
    noteName();
}

pelkXMLNode::pelkXMLNode(const pelkQuickString& name)
{
    if (name.ownsMemory) {
        cold()->nodeName = name;  // an owned copy
    } else {
        borrowName(name);  // the parsers' case
    }
    noteName();
}

namespace {
// Whether any byte of `word` is a colon (the zero-byte test on word ^ ':'s:
// exact about whether, not about where).
template <typename Word>
bool wordHoldsColon(Word word)
{
    constexpr Word ones = static_cast<Word>(0x0101010101010101ULL);
    constexpr Word highs = static_cast<Word>(0x8080808080808080ULL);
    const Word x = word ^ static_cast<Word>(ones * ':');
    return ((x - ones) & ~x & highs) != 0;
}

template <typename Word>
Word load(const char* text)
{
    Word word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

// Names are mostly a few bytes: words read inside the name, the last one
// overlapping the one before, cost less than a call or a loop over bytes.
bool holdsColon(const char* text, int32_t length)
{
    if (length >= 8) {
        for (int32_t i = 0; i + 8 < length; i += 8)
            if (wordHoldsColon(load<uint64_t>(text + i)))
                return true;
        return wordHoldsColon(load<uint64_t>(text + length - 8));
    }
    if (length >= 4)
        return wordHoldsColon(load<uint32_t>(text))
               || wordHoldsColon(load<uint32_t>(text + length - 4));
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == ':')
            return true;
    return false;
}
}  // namespace

pelkXMLNode* pelkXMLNode::makeCopied(pelkDocPool::DocBlocks& blocks, pelkXMLDoc* doc,
                                     const pelkQuickString& name) noexcept
{
    try {
        return new (blocks, doc) pelkXMLNode(name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void pelkXMLNode::noteName() { noteName(cold()->nodeName.data, cold()->nodeName.length); }

void pelkXMLNode::noteName(const char* name, int32_t length)
{
    const bool empty = !name || length <= 0;
    nameHead = empty ? 0 : name[0];
    nameHasColon = !empty && holdsColon(name, length);
}

pelkXMLNode::pelkXMLNode(const pelkXMLNode* other, bool structureOnly)
{
    if (!other)
        return;
    try {
        copyFrom(other, structureOnly);
    } catch (...) {
        // The destructor does not run for a failed constructor.
        dropCold();
        freeExtra();
        throw;
    }
}

void pelkXMLNode::copyFrom(const pelkXMLNode* other, bool structureOnly)
{
    nodeType = other->nodeType;
    arrayElement = other->arrayElement;
    cold()->nodeName.strdup(other->cold()->nodeName);
    noteName();
    if (!other->nameAttributeText().empty())
        more().nameAttribute.strdup(other->nameAttributeText());
    if (!other->valueTypeText().empty())
        more().valueType.strdup(other->valueTypeText());
    if (other->hasAttributes()) {
        attributesToWrite() = other->attributeList();
        // The copy may outlive the source text: own every attribute byte.
        for (pelkKeyValuePair* pair = attributeList().head; pair; pair = pair->next) {
            pair->key.mallocMem();
            pair->value.mallocMem();
        }
    }
    if (structureOnly)
        return;
    modified = other->modified;
    valueIsEncoded = other->valueIsEncoded;
    jsonTypeSet = other->jsonTypeSet;
    jsonType = other->jsonType;
    if (!other->cold()->xmlValue.empty())
        cold()->xmlValue.strdup(other->cold()->xmlValue);
    if (other->userPtrValue())
        more().userPtr = other->userPtrValue();
}

// A node deleted directly (a caller's own node, or one that outlived its
// document) leaves no record of a kept parent link behind. One of no
// document goes whenever its caller says, so it also leaves no parent or
// child naming it, and gives the roots it mounts their counts back; a
// document's own nodes are unlinked by the document before it deletes them.
pelkXMLNode::~pelkXMLNode()
{
    forgetKeptParentLink();
    if (isLoose())
        unlinkLoose();
    dropCold();
    freeExtra();
    dropChildren();
}

void pelkXMLNode::unlinkLoose()
{
    if (pelkXMLNode* parent = cold()->parentNode; parent && parent->childArray)
        parent->word.array.erase(this);
    for (pelkXMLNode* child : children()) {
        if (child->cold()->parentNode == this)
            child->cold()->parentNode = nullptr;
        else
            child->release();  // a mounted root
    }
}

constinit pelkXMLNodeNotFoundStorage pelkXMLNodeNotFound;

constinit pelkXMLNode* const pelkXMLNode::nodeNotFound = pelkXMLNode::returnNotFound();

namespace {
// Constant-initialised, so it is ready before any static constructor runs;
// its destruction at exit frees nothing (it owns no block).
struct EmptyText : pelkQuickString {
    constexpr EmptyText()
    {
        data = const_cast<char*>("");
        nulTerminated = true;
    }
};
constinit const EmptyText emptyText;
}  // namespace

const pelkQuickString& pelkXMLNode::noText() { return emptyText; }

namespace {
// Constant-initialised and never destroyed (a union's member is not):
// detached threads may still read it after main returns.
union NoAttributes {
    pelkKeyValueArray list;
    constexpr NoAttributes()
        : list()
    {
    }
    ~NoAttributes() {}
};
constinit const NoAttributes noAttributeList;
}  // namespace

const pelkKeyValueArray& pelkXMLNode::noAttributes() { return noAttributeList.list; }

pelkXMLNode::Extra* pelkXMLNode::tryMore() noexcept
{
    if (hasExtra)
        return extra();
    // The record takes the slot: a child array without a prefix is re-made
    // with one first (a span's array has one already).
    if (!prefixChildren())
        return nullptr;
    auto* record = new (std::nothrow) Extra;
    if (!record)
        return nullptr;
    if (textSpan) {
        record->xmlText.borrow(cold()->nodeName.data - 1, static_cast<int32_t>(slot().spanLength));
        textSpan = false;
    }
    forgetNumber();
    slot().record = record;
    hasExtra = true;
    return record;
}

void pelkXMLNode::freeExtra() noexcept
{
    if (!hasExtra)
        return;
    delete extra();
    hasExtra = false;
    slot() = pelkNodeSlot{};
}

void pelkXMLNode::adoptChildren(pelkXMLNode& other) noexcept
{
    if (!other.childArray || &other == this)
        return;
    dropChildren();
    const pelkNodeSlot mine = word.slot;
    const bool keep = hasExtra || textSpan;
    ::new (&word.array) pelkNodeChildren;
    other.takeChildrenOut(word.array);
    childArray = true;
    if (word.array.prefixed())
        word.array.prefix() = mine;
    else
        assert(!keep && "a node with a slot to keep adopts a prefixed array");
    (void)keep;
}

pelkXMLNode::Extra& pelkXMLNode::more()
{
    if (Extra* made = tryMore())
        return *made;
    throw std::bad_alloc();
}

int pelkXMLNode::retain()
{
    if (notFound())
        return 1;
    if (getXMLDoc())
        getXMLDoc()->retainedSome = true;
    return ++refCount;
}

int pelkXMLNode::release()
{
    if (notFound())
        return 1;
    return --refCount;
}

void pelkXMLNode::ownedBy(pelkXMLDoc* doc)
{
    if (inDocSlab && doc && pelkDocPool::documentOf(this) == doc) {
        ownerApart = false;
        return;
    }
    if (doc)
        more().owner = doc;
    else if (hasExtra)
        extra()->owner = nullptr;
    ownerApart = true;
}

pelkXMLNode* pelkXMLNode::setXMLDoc(pelkXMLDoc* doc)
{
    if (notFound())
        return this;
    // The record that will name `doc`, made before anything changes
    // (std::bad_alloc).
    if (doc && !(inDocSlab && pelkDocPool::documentOf(this) == doc))
        more();
    if (listed && doc && doc != getXMLDoc() && !doc->nodes.reserve(1))
        throw std::bad_alloc();  // room in its list, likewise
    if (listed && doc != getXMLDoc())
        changeList(doc);
    ownedBy(doc);
    return this;
}

pelkXMLNode* pelkXMLNode::getParentNode()
{
    if (notFound())
        return this;
    return cold()->parentNode;
}

pelkXMLNode* pelkXMLNode::setParentNode(pelkXMLNode* parent)
{
    if (notFound() || (parent && parent->notFound()))
        return this;
    forgetKeptParentLink();
    cold()->parentNode = parent;
    return this;
}

const pelkQuickString* pelkXMLNode::getXMLText() const
{
    if (textSpan)
        const_cast<pelkXMLNode*>(this)->takeXMLTextOut();
    return hasExtra ? &extra()->xmlText : &noText();
}

void pelkXMLNode::spanApart(int64_t length)
{
    if (!hasExtra && !prefixChildren()) {
        textSpan = false;  // no memory for the slot: the text is dropped
        return;
    }
    if (hasExtra) {
        extra()->xmlText.borrow(cold()->nodeName.data - 1, static_cast<int32_t>(length));
        return;
    }
    setTextSpan(length);  // the array has a prefix now
}

void pelkXMLNode::takeXMLTextOut()
{
    if (textSpan && !tryMore())
        textSpan = false;
}

void pelkXMLNode::takeXMLText(pelkXMLNode& other)
{
    clearXMLText();
    if (other.textSpan) {
        setTextSpan(other.slot().spanLength);
        other.textSpan = false;
    } else if (Extra* theirs = other.extraRecord(); theirs && theirs->xmlText.data) {
        if (Extra* record = tryMore())
            record->xmlText.swap(theirs->xmlText);
    }
}

void pelkXMLNode::clearXMLText()
{
    textSpan = false;  // the slot holds nothing now
    if (hasExtra)
        extra()->xmlText.clear();
}

int pelkXMLNode::childCount() const { return children().size(); }

pelkXMLNode* pelkXMLNode::childAt(int i) const
{
    if (i < 0 || i >= children().size())
        return nullptr;
    return children()[i];
}

const pelkArray* pelkXMLNode::getChildrenPtr() const
{
    // Never destroyed: detached threads may still read it after main.
    static const pelkArray* const none = new pelkArray;
    if (children().empty())
        return none;
    pelkArray& list = const_cast<pelkXMLNode*>(this)->more().childList;
    list.clear();
    for (pelkXMLNode* child : children())
        if (!list.push_back(child))
            throw std::bad_alloc();
    return &list;
}

pelkXMLNode* pelkXMLNode::setNodeType(pelkXMLNodeType type)
{
    if (!notFound())
        nodeType = type;
    return this;
}

pelkXMLNode* pelkXMLNode::setXMLValue(const pelkQuickString& value)
{
    if (!notFound()) {
        textsMayOwn = true;
        cold()->xmlValue = value;
        forgetNumber();
    }
    return this;
}

pelkXMLNode* pelkXMLNode::setXMLValueIsEncoded(bool encoded)
{
    if (!notFound())
        valueIsEncoded = encoded;
    return this;
}

pelkXMLNode* pelkXMLNode::setValueType(const pelkQuickString& type)
{
    if (!notFound())
        more().valueType = type;
    return this;
}

pelkXMLNode* pelkXMLNode::setJSONType(JSONType type)
{
    if (notFound())
        return this;
    jsonType = type;
    jsonTypeSet = true;
    return this;
}

pelkXMLNode* pelkXMLNode::setIsArray(bool array)
{
    if (!notFound())
        arrayElement = array;
    return this;
}

pelkXMLNode* pelkXMLNode::setAttribute(const pelkQuickString& key, const pelkQuickString& value)
{
    if (notFound())
        return this;
    attributesToWrite().updateOrAddKeyValuePair(key, value);
    if (key == "name")
        more().nameAttribute = value;
    return this;
}

void pelkXMLNode::setModifiedFlag(bool isModified, bool)
{
    if (notFound())
        return;
    if (!isModified) {
        modified = false;
        return;
    }
    for (pelkXMLNode* node = this; node; node = node->cold()->parentNode)
        node->modified = true;
}

void pelkXMLNode::markParsedModified()
{
    for (pelkXMLNode* node = this; node && !node->modified; node = node->cold()->parentNode)
        node->modified = true;
}

pelkXMLNodeIterator pelkXMLNode::begin() { return pelkXMLNodeIterator(this); }
