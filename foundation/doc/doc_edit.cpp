// pelkXMLNode and pelkXMLDoc: tree editing, mounts, node copies and moves.
//
// Tree editing: creating, attaching, copying, unlinking and deleting
// nodes, replacing a node's content with parsed text, mounting another
// document's tree, and the attribute setters.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "foundation/conversions.h"
#include "foundation/doc/doc_document.h"

namespace {

void own(pelkQuickString& text)
{
    if (text.data && !text.ownsMemory)
        text.mallocMem();
}

}  // namespace

bool pelkXMLNode::wouldLoop(const pelkXMLNode* child) const
{
    for (const pelkXMLNode* up = this; up; up = up->cold()->parentNode)
        if (up == child)
            return true;
    return false;
}

bool pelkXMLNode::isMountedChild(const pelkXMLNode* child) const
{
    // A mounted root keeps its own parent link; a child attached from
    // another document names this node and is a child like any other.
    return child->cold()->parentNode != this;
}

bool pelkXMLNode::mounts(const pelkXMLNode* root) const
{
    // A mount holds a count: a node with one alone is mounted nowhere.
    return root->refCount > 1 && root->cold()->parentNode != this && children().indexOf(root) >= 0;
}

bool pelkXMLNode::unlinkFromParent()
{
    if (!cold()->parentNode)
        return false;
    if (parentLinkKept)
        forgetKeptParentLink();
    else
        cold()->parentNode->eraseChild(this);
    return true;
}

void pelkXMLNode::keepParentLink()
{
    pelkXMLDoc* doc = cold()->parentNode ? cold()->parentNode->getXMLDoc() : nullptr;
    // A parent outside any document is deleted by its caller whenever it
    // likes, with no record of this link to cut: the link goes now.
    if (!doc) {
        cold()->parentNode = nullptr;
        return;
    }
    doc->keptParentLinks.emplace(cold()->parentNode, this);
    parentLinkKept = true;
}

void pelkXMLNode::forgetKeptParentLink()
{
    if (!parentLinkKept)
        return;
    parentLinkKept = false;
    // The parent is alive: its deletion would have cleared the link.
    auto& links = cold()->parentNode->getXMLDoc()->keptParentLinks;
    auto [first, last] = links.equal_range(cold()->parentNode);
    for (auto link = first; link != last; ++link)
        if (link->second == this) {
            links.erase(link);
            return;
        }
}

void pelkXMLNode::dropKeptChildLinks()
{
    if (!getXMLDoc() || getXMLDoc()->keptParentLinks.empty())
        return;
    auto& links = getXMLDoc()->keptParentLinks;
    auto [first, last] = links.equal_range(this);
    for (auto link = first; link != last; ++link) {
        link->second->cold()->parentNode = nullptr;
        link->second->parentLinkKept = false;
    }
    links.erase(first, last);
}

void pelkXMLNode::noteChildDocument(const pelkXMLNode* child)
{
    if (child->getXMLDoc() == getXMLDoc())
        return;
    if (getXMLDoc())
        getXMLDoc()->noteLinkAcross(child->getXMLDoc());
    else
        child->getXMLDoc()->noteLinkAcross(nullptr);
}

pelkXMLNode* pelkXMLNode::childAdd(pelkXMLNode* child)
{
    if (!child || notFound() || child->notFound() || wouldLoop(child) || mounts(child))
        return nullptr;
    child->unlinkFromParent();
    if (!linkChildLast(child))
        return nullptr;
    child->cold()->parentNode = this;
    noteChildDocument(child);
    if (nodeType == xmlNodeLeaf)
        nodeType = xmlNodeBranch;
    return child;
}

bool pelkXMLNode::childInsertAt(int position, pelkXMLNode* child)
{
    if (!child || notFound() || child->notFound() || wouldLoop(child) || mounts(child))
        return false;
    child->unlinkFromParent();
    if ((!childArray && !startChildren(false)) || !word.array.insertAt(position, child))
        return false;
    child->cold()->parentNode = this;
    noteChildDocument(child);
    if (nodeType == xmlNodeLeaf)
        nodeType = xmlNodeBranch;
    return true;
}

pelkXMLNode* pelkXMLNode::childrenAdd(std::vector<pelkXMLNode*>& nodes)
{
    if (notFound())
        return nullptr;
    for (pelkXMLNode* node : nodes)
        if (!copyNodes(this, node, false))
            return nullptr;
    return this;
}

pelkXMLNode* pelkXMLNode::createChildNode(const char* name)
{
    if (notFound() || !getXMLDoc() || !name)
        return nullptr;
    // The name is copied: a caller's temporary text must not dangle.
    pelkXMLNode* child = getXMLDoc()->createNode(name, true);
    return child ? childAdd(child) : nullptr;
}

pelkXMLNode* pelkXMLNode::createChildNode(const char* name, const char* value)
{
    pelkXMLNode* child = createChildNode(name);
    if (child)
        child->setValue(value ? value : "", false);
    return child;
}

pelkXMLNode* pelkXMLNode::createSingleNode(const char* path)
{
    if (notFound() || !path)
        return nullptr;
    pelkXMLNode* destination = this;
    const char* name = path;
    if (const char* slash = std::strrchr(path, '/')) {
        destination = find(std::string(path, static_cast<size_t>(slash - path)));
        if (destination->notFound())
            return nullptr;
        name = slash + 1;
    }
    return destination->createChildNode(name);
}

pelkXMLNode* pelkXMLNode::createNode(const char* path)
{
    if (notFound() || !path)
        return nullptr;
    pelkXMLNode* destination = this;
    std::string name = path;
    if (const char* slash = std::strrchr(path, '/')) {
        destination = find(std::string(path, static_cast<size_t>(slash - path)));
        name = slash + 1;
    }
    int position = 1;
    if (const size_t bracket = name.find('['); bracket != std::string::npos) {
        position = AsInt(name.c_str() + bracket + 1);
        name.resize(bracket);
    }
    pelkXMLNode* model = nullptr;
    int seen = 0;
    for (pelkXMLNode* child : children()) {
        if (child->cold()->nodeName != name.c_str())
            continue;
        model = child;
        if (++seen == position)
            break;
    }
    return model ? copyNodes(destination, model, true) : nullptr;
}

pelkXMLNode* pelkXMLNode::copyNodes(pelkXMLNode* dest, pelkXMLNode* src, bool structureOnly)
{
    if (!dest || !src || dest->notFound() || src->notFound() || !dest->getXMLDoc())
        return nullptr;
    pelkXMLNode* copy = dest->getXMLDoc()->copyNodes(src, structureOnly);
    return copy ? dest->childAdd(copy) : nullptr;
}

pelkXMLNode* pelkXMLNode::copyNodesReplacingDest(pelkXMLNode* dest, pelkXMLNode* src,
                                                 bool structureOnly)
{
    if (!dest || !src || dest->notFound() || src->notFound() || !dest->getXMLDoc())
        return nullptr;
    pelkXMLNode* copy = dest->getXMLDoc()->copyNodes(src, structureOnly);
    if (!copy || !dest->cold()->parentNode)
        return copy;
    if (!dest->cold()->parentNode->childAdd(copy))
        return nullptr;
    dest->erase();
    return copy;
}

pelkXMLNode* pelkXMLNode::cloneSibling(pelkXMLNode* model)
{
    if (notFound() || !cold()->parentNode)
        return returnNotFound();
    if (!model)
        model = this;
    if (model->notFound())
        return returnNotFound();
    return copyNodes(cold()->parentNode, model, true);
}

void pelkXMLNode::remove()
{
    if (notFound() || !cold()->parentNode || parentLinkKept)
        return;
    cold()->parentNode->eraseChild(this);
    keepParentLink();
}

void pelkXMLNode::erase()
{
    if (notFound() || refCount > 1)
        return;
    pelkXMLDoc* const doc = getXMLDoc();
    if (const int32_t marked = eraseMarking(doc); marked > 0)
        doc->takeOutLeaving(marked);
}

int32_t pelkXMLNode::eraseMarking(pelkXMLDoc* listDoc)
{
    if (notFound() || refCount > 1)
        return 0;
    int32_t marked = 0;
    // From the back: each child's erase takes it out of the last slot.
    while (!children().empty()) {
        pelkXMLNode* child = children().back();
        if (isMountedChild(child)) {
            word.array.pop_back();
            child->release();
        } else {
            marked += child->eraseMarking(listDoc);
            if (!children().empty() && children().back() == child) {  // refused: it lives on
                word.array.pop_back();
                child->cold()->parentNode = nullptr;
            }
        }
    }
    unlinkFromParent();
    cold()->parentNode = nullptr;
    if (!getXMLDoc())
        return marked;
    dropKeptChildLinks();
    if (getXMLDoc()->getRootNode() == this)
        getXMLDoc()->setRootNode(nullptr);
    return marked + leaveDocument(listDoc);
}

int32_t pelkXMLNode::leaveDocument(pelkXMLDoc* listDoc)
{
    --refCount;
    if (getXMLDoc() == listDoc && listed) {
        leavingList = true;
        return 1;
    }
    if (listed)
        getXMLDoc()->nodes.erase(this);
    if (refCount <= 0)
        delete this;
    return 0;
}

void pelkXMLNode::releaseUserPtr()
{
    if (!hasExtra || !extra()->userPtr)
        return;
    if (extra()->userPtrDelete) {
        extra()->userPtrDelete(extra()->userPtr);
        extra()->userPtrDelete = nullptr;
    } else if (getXMLDoc()) {
        getXMLDoc()->deleteUserPtr(extra()->userPtr);
    }
    extra()->userPtr = nullptr;
}

void pelkXMLNode::clear()
{
    if (notFound())
        return;
    pelkXMLDoc* const doc = getXMLDoc();
    if (const int32_t marked = clearMarking(doc); marked > 0)
        doc->takeOutLeaving(marked);
}

int32_t pelkXMLNode::clearMarking(pelkXMLDoc* listDoc)
{
    cold()->xmlValue.clear();
    forgetNumber();
    clearXMLText();
    if (hasExtra)
        extra()->attributes.clear();
    releaseUserPtr();
    int32_t marked = 0;
    pelkNodeChildren taken;  // a child's clear cannot reach this list
    takeChildrenOut(taken);
    for (pelkXMLNode* child : taken) {
        if (isMountedChild(child)) {
            child->release();
            continue;
        }
        marked += child->clearMarking(listDoc);
        child->cold()->parentNode = nullptr;
        // Held elsewhere, or by no document (the caller's own node): only
        // unlinked. Else the child leaves the document that holds it.
        pelkXMLDoc* doc = child->getXMLDoc();
        if (child->refCount > 1 || !doc)
            continue;
        child->dropKeptChildLinks();
        if (doc->getRootNode() == child)
            doc->setRootNode(nullptr);
        child->refCount = 1;  // the document's hold, which it lets go
        marked += child->leaveDocument(listDoc);
    }
    taken.reset();
    nodeType = xmlNodeLeaf;
    modified = false;
    return marked;
}

bool pelkXMLNode::operator=(const char* text)
{
    if (notFound())
        return false;
    clear();
    if (!text || !*text)
        return true;
    if (!getXMLDoc())
        return false;
    pelkXMLDoc parsed;
    if (!parsed.parseXMLFromCString(text, 0) || !parsed.getRootNode())
        return false;
    // The caller's text may go once this returns: every node the parse made
    // owns its texts, also those outside the root's subtree (an element
    // before the root), which the document lists until its clear.
    parsed.nodes.forEach([](pelkXMLNode* node) { node->ownTexts(); });
    pelkXMLNode* root = parsed.getRootNode();
    // Both extra records, and the prefix that carries this node's slot in
    // the root's array, are made before anything moves, so running out of
    // memory leaves the parsed nodes with their document.
    if ((hasExtra || root->hasExtra) && (!tryMore() || !root->tryMore()))
        return false;
    if (!root->prefixChildren())
        return false;
    if (!getXMLDoc()->moveNodeMemory(parsed))
        return false;
    getXMLDoc()->nodes.erase(root);
    textsMayOwn = root->textsMayOwn = true;  // either may have owned its texts
    cold()->nodeName.swap(root->cold()->nodeName);
    noteName();
    root->noteName();
    cold()->xmlValue.swap(root->cold()->xmlValue);
    forgetNumber();
    takeXMLText(*root);
    if (hasExtra || root->hasExtra) {
        extra()->nameAttribute.swap(root->extra()->nameAttribute);
        extra()->valueType.swap(root->extra()->valueType);
    }
    modified = root->modified;
    arrayElement = root->arrayElement;
    jsonTypeSet = root->jsonTypeSet;
    jsonType = root->jsonType;
    valueIsEncoded = root->valueIsEncoded;
    if (hasExtra)  // made above when either node holds attributes
        extra()->attributes = root->attributeList();
    for (pelkXMLNode* child : root->children())
        child->cold()->parentNode = this;
    adoptChildren(*root);  // cleared above: nothing is lost
    nodeType = children().empty() ? xmlNodeLeaf : xmlNodeBranch;
    delete root;
    return true;
}

pelkXMLNode* pelkXMLNode::loadParseAndReplace(const std::string& path)
{
    if (notFound() || !getXMLDoc())
        return nullptr;
    pelkXMLDoc loaded;
    if (!loaded.parseXMLFromFile(path) || !loaded.getRootNode())
        return nullptr;
    pelkXMLNode* root = loaded.getRootNode();
    // The loaded text dies with `loaded`: every node it made owns its texts.
    loaded.nodes.forEach([](pelkXMLNode* node) { node->ownTexts(); });
    if (!getXMLDoc()->moveNodeMemory(loaded))
        return nullptr;
    root->nodeType = root->children().empty() ? xmlNodeLeaf : xmlNodeBranch;
    if (cold()->parentNode)
        cold()->parentNode->childAdd(root);
    return root;
}

pelkXMLNode* pelkXMLNode::operator+(pelkXMLDoc& doc)
{
    pelkXMLNode* root = doc.getRootNode();
    // A root that names this node as its parent (a child, or one remove()
    // took out) is not mounted here as well: only the parent link tells a
    // mount from a child.
    if (notFound() || !root || wouldLoop(root) || root->cold()->parentNode == this)
        return this;
    // The root itself, not a copy: it keeps its document and parent link.
    if (!pushChild(root))
        return this;
    root->retain();
    // Both documents unlink with care when cleared: the host releases the
    // root, and a guest cleared first leaves the host no freed child.
    if (getXMLDoc())
        getXMLDoc()->noteLinkAcross(&doc);
    doc.noteLinkAcross(nullptr);
    return this;
}

pelkXMLNode* pelkXMLNode::operator-(pelkXMLDoc& doc)
{
    pelkXMLNode* root = doc.getRootNode();
    // A child (the root attached here) is no mount: its count is its
    // document's.
    if (notFound() || !root || root->cold()->parentNode == this)
        return this;
    if (const int at = children().indexOf(root); at >= 0) {
        word.array.eraseAt(at);
        root->release();
    }
    return this;
}

bool pelkXMLNode::detachFromXMLDocSource()
{
    if (notFound())
        return true;
    ownTexts();
    for (pelkXMLNode* child : children())
        child->detachFromXMLDocSource();
    return true;
}

void pelkXMLNode::ownTexts()
{
    takeXMLTextOut();  // its span ends with the borrowed name
    textsMayOwn = true;
    own(cold()->nodeName);
    own(cold()->xmlValue);
    if (hasExtra) {
        own(extra()->xmlText);
        if (!extra()->nameAttribute.empty())
            own(extra()->nameAttribute);
        own(extra()->valueType);
    }
    for (pelkKeyValuePair* pair = attributeList().head; pair; pair = pair->next) {
        own(pair->key);
        own(pair->value);
    }
}

void pelkXMLNode::changeList(pelkXMLDoc* to)
{
    // A listed node names the document whose list holds it.
    pelkXMLDoc* from = getXMLDoc();
    ownTexts();
    from->nodes.erase(this);
    // Marked by a clear or erase under way (from a user pointer's deleter):
    // that walk of `from` no longer finds it, and no walk of `to` may take
    // it for one of its own.
    leavingList = false;
    if (from->rootNode == this)
        from->rootNode = nullptr;
    if (to) {
        (void)to->nodes.push_back(this);  // setXMLDoc made room
        // The links remove() kept to this node are recorded by its document.
        if (!from->keptParentLinks.empty()) {
            auto [first, last] = from->keptParentLinks.equal_range(this);
            for (auto link = first; link != last; ++link)
                to->keptParentLinks.emplace(this, link->second);
            from->keptParentLinks.erase(first, last);
        }
        if (refCount > 1)
            to->retainedSome = true;
        to->noteLinkAcross(from);  // its parent and children stay in `from`
    } else {
        dropKeptChildLinks();  // as keepParentLink does for a parent of no document
        from->noteLinkAcross(nullptr);
    }
}

void pelkXMLNode::setAttribute(const char* name, const char* value)
{
    if (notFound() || !name)
        return;
    const std::string encoded = XMLEncode(value ? value : "");
    pelkKeyValuePair* pair = attributesToWrite().updateOrAddKeyValuePair(name, encoded.c_str());
    if (pair)
        pair->valueIsJSON = false;
    if (std::strcmp(name, "name") == 0)
        more().nameAttribute.strdup(encoded.c_str(), 0);
}

bool pelkXMLNode::setAttribute(const char* text)
{
    if (notFound() || !text)
        return false;
    pelkQuickString name, value;
    if (pelkXMLDoc::getAttributeFromCString(name, value, text, true) <= 0)
        return false;
    const std::string key = name.AsString();
    const std::string stored = value.AsString();
    pelkKeyValuePair* pair =
        attributesToWrite().updateOrAddKeyValuePair(key.c_str(), stored.c_str());
    if (pair)
        pair->valueIsJSON = false;
    if (key == "name")
        more().nameAttribute.strdup(stored.c_str(), 0);
    return true;
}

void pelkXMLNode::eraseAttribute(const char* name)
{
    if (notFound() || !name)
        return;
    if (!hasExtra)
        return;
    extra()->attributes.erase(name);
    if (std::strcmp(name, "name") == 0)
        extra()->nameAttribute.clear();
}

void pelkXMLNode::setUserPtr(void* ptr, void (*deleteFunction)(void*))
{
    if (notFound())
        return;
    if (!ptr && !hasExtra)
        return;
    more().userPtr = ptr;
    extra()->userPtrDelete = deleteFunction;
}

// ---- Document-level copies and moves.

pelkXMLDoc::pelkXMLDoc(const pelkXMLDoc& other)
    : pelkXMLDoc()
{
    *this = other;
}

pelkXMLDoc& pelkXMLDoc::operator=(const pelkXMLDoc& other)
{
    const std::string text = const_cast<pelkXMLDoc&>(other).AsXML(nullptr, false);
    if (text.empty()) {
        clear();
        return *this;
    }
    parseXMLFromCString(text.c_str(), static_cast<long>(text.size()));
    return *this;
}

pelkXMLNode* pelkXMLDoc::copyNodes(const pelkXMLNode* node, bool structureOnly)
{
    if (!node || node->notFound())
        return nullptr;
    pelkXMLNode* copy = createNode(node, structureOnly);
    if (!copy)
        return nullptr;
    for (pelkXMLNode* child : node->children())
        if (!pelkXMLNode::copyNodes(copy, child, structureOnly))
            return nullptr;
    return copy;
}

bool pelkXMLDoc::moveNodes(pelkXMLNode* node)
{
    if (!node)
        return true;
    if (node->notFound() || !node->getXMLDoc())
        return false;
    pelkXMLDoc* from = node->getXMLDoc();
    if (from == this)
        return true;
    if (!makeOwnerRecords(node))
        return false;
    // Room in this list for every node moveMarking will mark, so joinMoved
    // cannot fail half-way.
    size_t moving = 0;
    auto countMoving = [this, &moving](auto& self, pelkXMLNode* at) -> void {
        const pelkXMLDoc* owner = at->getXMLDoc();
        if (!owner || owner == this)
            return;
        ++moving;
        for (pelkXMLNode* child : at->children())
            if (!at->isMountedChild(child))
                self(self, child);
    };
    countMoving(countMoving, node);
    if (!nodes.reserve(moving))
        return false;
    const int32_t marked = moveMarking(node, from);
    from->nodes.eraseMarked(
        marked, [](const pelkXMLNode* moved) { return moved->movingList; }, [](pelkXMLNode*) {});
    joinMoved(node);
    return true;
}

bool pelkXMLDoc::makeOwnerRecords(pelkXMLNode* node)
{
    // The nodes moveMarking moves: those of another document, below
    // mounts left where they are.
    pelkXMLDoc* from = node->getXMLDoc();
    if (!from || from == this)
        return true;
    const bool ownBlock = node->inDocSlab && pelkDocPool::documentOf(node) == this;
    if (!ownBlock && !node->tryMore())
        return false;
    for (pelkXMLNode* child : node->children())
        if (!node->isMountedChild(child) && !makeOwnerRecords(child))
            return false;
    return true;
}

void pelkXMLDoc::joinMoved(pelkXMLNode* node)
{
    if (!node->movingList)
        return;
    for (pelkXMLNode* child : node->children())
        if (!node->isMountedChild(child))
            joinMoved(child);
    node->movingList = false;
    (void)nodes.push_back(node);  // moveNodes made room
}

int32_t pelkXMLDoc::moveMarking(pelkXMLNode* node, pelkXMLDoc* listDoc)
{
    pelkXMLDoc* from = node->getXMLDoc();
    if (!from || from == this)
        return 0;
    node->detachFromXMLDocSource();
    int32_t marked = 0;
    for (pelkXMLNode* child : node->children())
        if (!node->isMountedChild(child))
            marked += moveMarking(child, listDoc);
    // Out of `listDoc`'s list in the one walk that ends the move, out of
    // another's at once; each joins this list in joinMoved.
    node->movingList = true;
    if (from == listDoc && node->listed)
        ++marked;
    else if (node->listed)
        from->nodes.erase(node);
    if (from->rootNode == node)
        from->rootNode = nullptr;
    node->ownedBy(this);
    // The links remove() kept to this node move with it; its parent link
    // (kept for the caller) may now cross documents.
    if (!from->keptParentLinks.empty()) {
        auto [first, last] = from->keptParentLinks.equal_range(node);
        for (auto link = first; link != last; ++link)
            keptParentLinks.emplace(node, link->second);
        from->keptParentLinks.erase(first, last);
    }
    noteLinkAcross(from);
    return marked;
}
