#pragma once
// The Documents folder as the database layer sees it: made when missing,
// with a private "sqlite3" folder inside, and resolved (links followed).
// Preparing costs system calls, so it is done once per HOME and process and
// again only when asked; the answer is shared by every thread.
#include <string>

// The resolved Documents folder of the current HOME, prepared on first use;
// empty when there is no home or it cannot be resolved.
std::string pelkPreparedDocuments();
// Prepares and resolves the folder again (it may have been removed or
// replaced by a link since); the answer pelkPreparedDocuments gives next.
std::string pelkPrepareDocumentsAgain();
