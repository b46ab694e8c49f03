#pragma once
// pelkHTTPRequest: one outgoing HTTP or HTTPS request with its parameters,
// JSON body, header lines, socket and parsed reply. The exchange client
// pools these objects: the socket keeps its connection between calls, and
// clear() empties everything that belongs to one call.
//
// One thread at a time; no lock of its own. invokeRequest blocks for the
// whole exchange, its one retry included.
//
// The class over its source files:
//   http_request.cpp         headers, invocation and its retry, the reply,
//                            URI and query-string coding
//   http_request_params.cpp  parameters and the bodies built from them
#include <map>
#include <string>

#include "foundation/doc/doc_document.h"
#include "net/socket.h"

class pelkHTTPRequest {
public:
    enum methodtype {
        methodKeep = 0,  // invokeRequest: keep the stored method
        methodGet = 1,
        methodPost = 2,
        methodDelete = 3,
        methodXmlBody = 5,
        methodHead = 7,
    };

    // errorCode of an attachment that cannot be read.
    static constexpr int kAttachmentUnreadable = -503;

    pelkHTTPRequest();
    pelkHTTPRequest(const pelkHTTPRequest&) = delete;
    pelkHTTPRequest& operator=(const pelkHTTPRequest&) = delete;

    void clear();
    pelkXMLNode* setParameter(std::string name, std::string value);
    pelkXMLNode* setParameter(std::string name, int value);
    pelkXMLNode* setParameter(std::string name, long value);
    pelkXMLNode* setParameter(std::string name, double value);
    pelkXMLNode* setParameter(std::string name, float value);
    pelkXMLNode* setEncodedParameter(std::string name, std::string value, std::string type);
    pelkXMLNode* setParameterFileAttachment(std::string name, std::string path);
    void setJSONParameter(std::string json) { jsonBody = std::move(json); }
    void addRequestHeader(std::string name, std::string value);
    std::string getRequestHeader(std::string name) const;
    std::string buildQueryString();
    // False only when the call failed: errorText, errorCode and errorDetail
    // say why. The reply is parsed into `document`, or into `reply`.
    bool invokeRequest(std::string url, methodtype method, pelkXMLDoc* document);
    // Whether a call goes out once more: only when its request was not
    // written whole, whatever the status (`httpStatus`) says. A request
    // that went out may have taken effect.
    static bool sendAgain(bool writtenWhole, int httpStatus);
    PELKSocket* getSocket() { return &socket; }
    int getHttpStatus() const { return socket.getHttpStatus(); }

    static std::string URIencode(const char* text);
    static std::string URIdecode(const char* text);
    static std::string URIdecode(const std::string& text);
    static std::map<std::string, std::string> decodeQueryString(std::string& query);
    static std::string mimeTypeFromExtension(std::string fileName);

    std::string url;
    std::string headers;
    std::string jsonBody;
    bool multipart = false;
    PELKSocket socket;
    methodtype method = methodGet;
    pelkXMLDoc parameters;
    pelkXMLDoc reply;
    std::string replyText;
    std::string errorText;
    int errorCode = 0;
    std::string errorDetail;

private:
    pelkXMLNode* parameterNode(const std::string& name);
    std::string formBody();
    std::string multipartBody();
    std::string query(const std::string& server, const std::string& path, std::string& body);
    void parseReply(pelkXMLDoc& target);
    bool fail(int code, const std::string& detail);

    std::string mAttachmentError;  // set by buildQueryString
};
