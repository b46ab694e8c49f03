#pragma once
// OVHandler: the request object, one per accepted browser connection; it is
// that connection (a PELKSocket over the accepted descriptor).
//
// The connection thread owns it: builds it, sets the peer's address and the
// accepting port, calls run() and deletes it. Only that thread uses it,
// except that the base thread runs a handed-over command on it while the
// connection thread waits. No lock is taken here.
//
// The class over its source files:
//   handler.cpp           construction and the read loop (run)
//   handler_dispatch.cpp  processQuery and "/die"
//   handler_fastshutdown.cpp  "/shutdownIfRequired"
//   handler_stop.cpp      how the stop commands pause and end the process
//   handler_entry.cpp     the connection entry the start-up installs
//   query_parse.cpp       parseQueryHeader and getParameter
//   query_parse_browser.cpp  the browser code of a User-Agent line
//   replies.cpp           the error and success reply forms
//   command_table.cpp     path -> command member, shared by all connections
//   file_server.cpp       getFile and the web-root path resolution
//
// Nothing of requestBuffer, queryString, parameters or requestBody is ever
// traced or logged: a login carries the password there.
#include <cstddef>
#include <string>
#include <vector>

#include "net/socket.h"
#include "web/command_table.h"

class OVHandler : public PELKSocket {
public:
    // Bounds of one request: a header block longer than this without its
    // blank line is refused with 431, a request whose declared body takes
    // it past kMaxRequestBytes with 413.
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr std::size_t kMaxRequestBytes = 1024 * 1024;

    // Wraps an accepted, connected descriptor; owns it from here on. Throws
    // nothing once the base is built, so a failed construction (bad_alloc
    // of the object itself) leaves the descriptor open for the 500 reply.
    explicit OVHandler(int descriptor);
    ~OVHandler() override;
    OVHandler(const OVHandler&) = delete;
    OVHandler& operator=(const OVHandler&) = delete;

    void setClientPort(int port) { clientPort = port; }
    int getClientPort() const { return clientPort; }

    // Serves requests until the peer closes, 2 s pass without data, a
    // request breaks a bound, or a command returns false.
    void run();
    // One complete request in requestBuffer: parse, dispatch, reply.
    // True keeps the connection.
    bool processQuery();

    // ---- parsing (query_parse.cpp) ----------------------------------------
    // Fills the request parts from requestBuffer; on a malformed request
    // answers 400 itself and returns false.
    bool parseQueryHeader();
    // The first parameter whose raw piece begins with `name` + "=", its
    // value %-decoded ("+" kept). False, with `value` empty and `index` -1,
    // when there is none.
    bool getParameter(const std::string& name, std::string& value, int& index) const;
    bool getParameter(const std::string& name, std::string& value) const;
    // The browser code of one User-Agent line for the operating-system
    // tag `osName`; "" when no family matches.
    static std::string browserCodeOf(const std::string& userAgentLine, const std::string& osName);

    // ---- reply forms (replies.cpp) ----------------------------------------
    // Status `code`, reason `message` ("Unrecognized query." when empty),
    // an OVR body with `code` and `message`. Nothing is escaped.
    void respondInvalidQuery(const std::string& message, int code);
    // Status `code`, reason "Success", an OVR body with `code`, `errorText`
    // and the payload.
    void respondWithError(const std::string& payload, const std::string& errorText, int code);
    // 200 with "<OVR><ErrorCode>0</ErrorCode><ErrorText>Success</ErrorText></OVR>".
    void respondSuccess();

    // ---- dispatch (handler_dispatch.cpp) ----------------------------------
    // Clears the run flag, pauses 1 s and ends the process with status 0;
    // sends nothing. Returns only when a test replaced the ending.
    void die();
    // "/shutdownIfRequired": shutdownRequired 0, or, when the application
    // needs a restart, logout, shutdownRequired 1, a pause of 1 s and the
    // process end with status 0.
    void fastshutdown();

    // ---- static files (file_server.cpp) -----------------------------------
    // Serves requestPath from the web root; answers 404 "Requested object
    // not found!" and returns false for anything that is not there.
    bool getFile();
    // The real path of the file that `requestPath` names under `webRoot`
    // ("" or "/": "index.html"), or "" when it names nothing there: a path
    // that climbs above the root, holds a control byte, does not exist, or
    // whose real path (symbolic links followed) leaves the root's.
    static std::string resolveWebPath(const std::string& webRoot, const std::string& requestPath);

    // ---- request parts (reset by every parse but browserCode) -------------
    std::string requestMethod;
    std::string requestBuffer;  // bytes read since the last served request
    std::string requestPath;
    std::vector<std::string> headerLines;
    std::string queryString;
    std::vector<std::string> parameters;
    std::string requestBody;
    std::string browserCode;  // set by the first request that yields one

private:
    // Whether requestBuffer holds a whole request; false also when a bound
    // is broken, which `refused` then tells (the reply has been sent).
    bool requestComplete(bool& refused);

    int clientPort = 0;  // the accepting port; no command reads it
    const OVCommandTable& commandTable;
};
