// The outgoing request: header block, invocation with its one safe retry,
// and the reply parsed into a document.
#include "net/http_request.h"

#include <cstring>
#include <string_view>

#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/text.h"

namespace {

// "https://host:port/a/b?x" -> server "https://host:port", path "/a/b?x".
void splitUrl(const std::string& url, std::string& server, std::string& path)
{
    size_t from = 0;
    if (url.starts_with("https://"))
        from = 8;
    else if (url.starts_with("http://"))
        from = 7;
    const size_t slash = url.find('/', from);
    server = slash == std::string::npos ? url : url.substr(0, slash);
    path = slash == std::string::npos ? "/" : url.substr(slash);
}

// Calls `take` with each piece of `headers` between "\r\n" separators, the
// text after the last one included, until `take` returns true.
template <typename Take>
void forEachLine(std::string_view headers, Take take)
{
    size_t from = 0;
    for (size_t at; (at = headers.find("\r\n", from)) != std::string_view::npos; from = at + 2) {
        if (take(headers.substr(from, at - from)))
            return;
    }
    take(headers.substr(from));
}

const char* methodName(pelkHTTPRequest::methodtype method)
{
    switch (method) {
    case pelkHTTPRequest::methodGet: return "GET";
    case pelkHTTPRequest::methodDelete: return "DELETE";
    case pelkHTTPRequest::methodHead: return "HEAD";
    default: return "POST";
    }
}

}  // namespace

pelkHTTPRequest::pelkHTTPRequest() = default;

void pelkHTTPRequest::clear()
{
    url.clear();
    headers.clear();
    jsonBody.clear();  // a pooled request must not resend the last call's body
    parameters.clear();
    reply.clear();
    replyText.clear();
    errorText.clear();
    errorCode = 0;
    errorDetail.clear();
}

void pelkHTTPRequest::addRequestHeader(std::string name, std::string value)
{
    std::string rebuilt;
    rebuilt.reserve(headers.size() + name.size() + value.size() + 4);
    bool replaced = false;
    forEachLine(headers, [&](std::string_view line) {
        if (!replaced && line.starts_with(name)) {
            rebuilt.append(name).append(": ").append(value).append("\r\n");
            replaced = true;
        } else if (!line.empty()) {
            rebuilt.append(line).append("\r\n");
        }
        return false;
    });
    if (!replaced)
        rebuilt.append(name).append(": ").append(value).append("\r\n");
    headers = std::move(rebuilt);
}

std::string pelkHTTPRequest::getRequestHeader(std::string name) const
{
    std::string value;
    forEachLine(headers, [&](std::string_view line) {
        if (!line.starts_with(name))
            return false;
        // A line with more than one ":" reads as empty.
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && line.find(':', colon + 1) == std::string_view::npos)
            value = Trim(std::string(line.substr(colon + 1)), true);
        return true;
    });
    return value;
}

bool pelkHTTPRequest::fail(int code, const std::string& detail)
{
    errorText = "Network error";
    errorCode = code;
    errorDetail = detail;
    reply.clear();
    socket = std::string();  // a late reply must never be read as the next call's
    return false;
}

std::string pelkHTTPRequest::query(const std::string& server, const std::string& path,
                                   std::string& body)
{
    if (method == methodGet || method == methodDelete || method == methodHead)
        return socket.httpQuery(server, path, body, headers, methodName(method));
    return socket.httpPostQuery(server, path, body, headers);
}

// Send again only when the request cannot have reached the server (no
// connection, or not written whole), as the socket itself records it: once
// it has gone out, a second send could place the same orders twice.
bool pelkHTTPRequest::sendAgain(bool writtenWhole, int /*httpStatus*/) { return !writtenWhole; }

bool pelkHTTPRequest::invokeRequest(std::string newUrl, methodtype newMethod, pelkXMLDoc* document)
{
    pelkXMLDoc& target = document ? *document : reply;
    url = newUrl;
    if (newMethod != methodKeep)
        method = newMethod;
    std::string body = buildQueryString();
    if (!mAttachmentError.empty())
        return fail(kAttachmentUnreadable, mAttachmentError);
    if ((method == methodGet || method == methodDelete) && !body.empty())
        url += (url.find('?') == std::string::npos ? "?" : "&") + body;

    std::string server, path;
    splitUrl(newUrl, server, path);
    if (method != methodGet && method != methodDelete && method != methodHead)
        addRequestHeader("Content-Length", AsString(static_cast<long>(body.size()), 10));
    replyText = query(server, path, body);

    if (sendAgain(socket.requestWritten(), socket.getHttpStatus())) {
        socket.clearError();
        socket = std::string();
        replyText = query(server, path, body);
    }
    if (socket.getLastError() != 0 || socket.getHttpStatus() < 0) {
        const int code =
            socket.getLastError() != 0 ? socket.getLastError() : socket.getHttpStatus();
        return fail(code, socket.getErrorString());
    }
    errorCode = 0;
    parseReply(target);
    return true;
}

// The first byte decides: "<" XML, "{" or "[" JSON, anything else stays text.
// A reply that fails to parse leaves no root (its error record stays), so a
// malformed reply is never read as a partial one.
void pelkHTTPRequest::parseReply(pelkXMLDoc& target)
{
    const char* text = replyText.c_str();
    long length = static_cast<long>(replyText.size());
    if (socket.isZipped() && socket.unzipLength() > 0) {
        text = reinterpret_cast<const char*>(socket.unzippedData());
        length = static_cast<long>(socket.unzipLength());
    }
    bool parsed = true;
    if (length > 0 && text[0] == '<')
        parsed = target.parseXMLFromCString(text, length);
    else if (length > 0 && (text[0] == '{' || text[0] == '['))
        parsed = target.parseJSONFromCString(text, length);
    else if (text != replyText.c_str())
        replyText.assign(text, std::strlen(text));
    if (!parsed)
        target.setRootNode(nullptr);
    socket.clearZip();
}

std::string pelkHTTPRequest::URIencode(const char* text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        const unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::strchr("_$-.!*'(),", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += NibbleToHex(c >> 4);
            out += NibbleToHex(c);
        }
    }
    return out;
}

std::string pelkHTTPRequest::URIdecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += pelkFromHex(text.c_str() + i + 1, 2);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string pelkHTTPRequest::URIdecode(const char* text)
{
    return URIdecode(std::string(text ? text : ""));
}

std::map<std::string, std::string> pelkHTTPRequest::decodeQueryString(std::string& queryText)
{
    std::map<std::string, std::string> values;
    for (const std::string& pair : SplitString(queryText, "&")) {
        const std::vector<std::string> pieces = SplitString(pair, "=");
        if (pieces[0].empty() && pieces.size() == 1)
            continue;  // an empty piece names nothing
        values[pieces[0]] = pieces.size() > 1 ? URIdecode(pieces[1]) : "";
    }
    return values;
}

std::string pelkHTTPRequest::mimeTypeFromExtension(std::string fileName)
{
    if (fileName.empty())
        return "application/octet-stream";
    const std::string extension = ToLower(fileName.substr(fileName.rfind('.') + 1));
    if (extension == "png")
        return "image/png";
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpg";
    if (extension == "mov")
        return "video/quicktime";
    return "application/octet-stream";
}
