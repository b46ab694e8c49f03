// The server program. Its entry sits above the request handler so that the
// application core below need not know the handler: main installs it as
// the connection entry, then runs the program.
#include "app/entry.h"
#include "web/handler_entry.h"

int main(int argc, char** argv)
{
    ovInstallBrowserHandler();
    return ovsrvMain(argc, argv);
}
