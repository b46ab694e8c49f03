// Parameters of the outgoing request and the body built from them: a form,
// a multipart form, the JSON body or the parameter document as XML.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "foundation/conversions.h"
#include "net/http_request.h"

namespace {

constexpr std::string_view kBoundary = "0xhTmLbOuNdArY";

// Reads the file as raw bytes into `contents`; false means it is not a regular file, cannot be
// opened or broke off with a read error.
bool readWholeFile(const std::string& path, std::string& contents)
{
    // A directory opens as a stream and reads as empty: only files count.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    contents = bytes.str();
    // An empty file sets the fail bit on `bytes`, not on `in`, so it still counts as read, with
    // empty contents.
    return !in.bad();
}

}  // namespace

// Finds the parameter by name or appends it under the root, which is created on first use. Child
// order is therefore the order of first setting, and both body builders follow it.
pelkXMLNode* pelkHTTPRequest::parameterNode(const std::string& name)
{
    pelkXMLNode* root = parameters.getRootNode();
    if (!root) {
        root = parameters.createNode("root", true);
        parameters.setRootNode(root);
    }
    // The "//" prefix searches at any depth below the root, so a nested node of that name is found
    // as well.
    pelkXMLNode* node = root->find(("//" + name).c_str(), false);
    if (node->found())
        return node;
    node = parameters.createNode(name.c_str(), true);
    root->childAdd(node);
    return node;
}

pelkXMLNode* pelkHTTPRequest::setParameter(std::string name, std::string value)
{
    pelkXMLNode* node = parameterNode(name);
    *node << value;
    return node;
}

pelkXMLNode* pelkHTTPRequest::setParameter(std::string name, int value)
{
    return setParameter(std::move(name), AsString(value, 10));
}

pelkXMLNode* pelkHTTPRequest::setParameter(std::string name, long value)
{
    return setParameter(std::move(name), AsString(value, 10));
}

pelkXMLNode* pelkHTTPRequest::setParameter(std::string name, double value)
{
    return setParameter(std::move(name), AsString(value, true));
}

pelkXMLNode* pelkHTTPRequest::setParameter(std::string name, float value)
{
    return setParameter(std::move(name), AsString(value, true));
}

// formBody() looks at the stored type: "JSON" writes the node as JSON and "ENCODED" writes the
// value as it stands. Another type is percent-encoded like a plain parameter.
pelkXMLNode* pelkHTTPRequest::setEncodedParameter(std::string name, std::string value,
                                                  std::string type)
{
    pelkXMLNode* node = parameterNode(name);
    node->setXMLValue(pelkQuickString(value.c_str(), true));
    node->setValueType(pelkQuickString(type.c_str(), true));
    return node;
}

pelkXMLNode* pelkHTTPRequest::setParameterFileAttachment(std::string name, std::string path)
{
    // Only the path is stored here. The file is read when multipartBody() runs, so it must still
    // exist at the time of the call.
    pelkXMLNode* node = setParameter(std::move(name), std::move(path));
    node->setAttribute(pelkQuickString("isAttachment", true), pelkQuickString("true", true));
    multipart = true;
    return node;
}

// Picks the body by method first, then by the Content-Type header, then by the multipart flag.
// HEAD gets an empty body.
std::string pelkHTTPRequest::buildQueryString()
{
    // Cleared on each build, since invokeRequest() refuses to send while it holds a text.
    mAttachmentError.clear();
    if (method == methodXmlBody)
        return parameters.AsXML("", false);
    if (method != methodGet && method != methodPost && method != methodDelete)
        return "";
    // Changes the stored method, not a local copy: invokeRequest() reads it again after this call,
    // so a GET with an attachment goes out as a POST with its body.
    if (multipart)
        method = methodPost;
    // The value must match exactly. "application/json; charset=utf-8" does not, and the parameters
    // are sent instead of jsonBody.
    if (getRequestHeader("Content-Type") == "application/json")
        return jsonBody;
    return multipart ? multipartBody() : formBody();
}

std::string pelkHTTPRequest::formBody()
{
    std::string body;
    pelkXMLNode* root = parameters.getRootNode();
    for (int i = 0; root && i < root->childCount(); ++i) {
        pelkXMLNode* node = root->childAt(i);
        const std::string type = node->getValueType()->AsString();
        // Separators go before every pair but the first, so a=1 and b="x y" give "a=1&b=x%20y".
        if (i > 0)
            body += '&';
        body += node->getNodeName()->AsString() + "=";
        if (type == "JSON")
            body += node->AsJSON();
        else if (type == "ENCODED")
            body += node->getXMLValue()->AsString();
        else
            body += URIencode(node->getValue().c_str());
    }
    return body;
}

std::string pelkHTTPRequest::multipartBody()
{
    std::string boundaryLine = "--";
    boundaryLine += kBoundary;
    // The opening boundary line is written once here, and each part then writes the line that
    // follows it. With two parameters, the line after the second gets the closing "--".
    std::string body = "\r\n" + boundaryLine + "\r\n";
    pelkXMLNode* root = parameters.getRootNode();
    const int count = root ? root->childCount() : 0;
    for (int i = 0; i < count; ++i) {
        pelkXMLNode* node = root->childAt(i);
        const std::string name = node->getNodeName()->AsString();
        const std::string value = node->getValue();
        const bool attachment = !node->getAttribute("isAttachment", "").empty();
        body += "Content-Disposition: form-data; name=\"" + name + "\"";
        if (attachment) {
            // "/tmp/a.png" becomes "a.png". Without a slash, npos + 1 wraps to 0 and the whole
            // value is the name.
            const std::string fileName = value.substr(value.rfind('/') + 1);
            // A "mimeType" attribute set on the node takes precedence over the type derived from
            // the extension.
            std::string mimeType = node->getAttribute("mimeType", "");
            if (mimeType.empty())
                mimeType = mimeTypeFromExtension(fileName);
            body += "; filename=\"" + fileName + "\"\r\nContent-Type: " + mimeType;
        }
        body += "\r\n\r\n";
        if (attachment) {
            std::string contents;
            if (!readWholeFile(value, contents)) {
                // The empty return alone would look like a valid empty body. This text is what
                // makes invokeRequest() fail before anything is sent.
                mAttachmentError = "The attachment file [" + value + "] cannot be read.";
                return "";
            }
            body += contents;
        } else {
            body += value;
        }
        body += "\r\n" + boundaryLine + (i + 1 == count ? "--" : "") + "\r\n";
    }
    return body;
}
