#pragma once
// OVStaticFiles: the web root's small files kept in memory between requests,
// so that serving one again costs a stat of its path instead of resolving the
// path, opening and reading the file and filtering it again.
//
// A kept file is served only while a stat of the path it was read through
// shows the very same file unchanged (device, inode, size, both change
// times); a file whose last change was too recent to be told apart from a
// change in the same clock tick is not kept. The table is process-wide and
// never destroyed; one lock guards it, held only to look up or store.
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One file as a request path names it: the bytes read and what they are
// served as. Immutable once built, but for its variants, which it guards.
class OVStaticFile {
public:
    OVStaticFile(std::string path, std::string bytes, const struct stat& identity,
                 std::string contentType, bool indexPage);

    // The path the file was read through (the root and the request's names;
    // symbolic links not resolved), stat'ed to tell whether it changed.
    const std::string& path() const { return mPath; }
    const std::shared_ptr<const std::string>& bytes() const { return mBytes; }
    const std::string& contentType() const { return mContentType; }
    bool indexPage() const { return mIndexPage; }
    std::size_t size() const { return mBytes->size(); }

    // Whether `now` (a stat of path()) shows this file unchanged.
    bool unchangedAt(const struct stat& now) const;
    // Whether the file's last change is old enough for unchangedAt to be
    // trusted: a rewrite within the same tick of the file clock keeps both
    // change times.
    bool settled() const;

    // The body made from the bytes by `make` for `key` (a browser code, the
    // values filled into a page). `make` must depend on nothing but the
    // bytes and the key: the last few results are kept and handed out again.
    std::shared_ptr<const std::string> variant(const std::string& key,
                                               const std::function<void(std::string&)>& make) const;

private:
    const std::string mPath;
    const std::shared_ptr<const std::string> mBytes;
    const struct stat mIdentity;
    const std::string mContentType;
    const bool mIndexPage;
    mutable std::mutex mLock;  // guards mVariants
    mutable std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> mVariants;
};

class OVStaticFiles {
public:
    // Files larger than this are read for every request.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    static OVStaticFiles& shared();

    // The file kept under `key`, null when none.
    std::shared_ptr<const OVStaticFile> find(const std::string& key) const;
    // Keeps `file` under `key` (replacing what was there); a file too large
    // or not settled is dropped instead, and so is what `key` held.
    void keep(const std::string& key, std::shared_ptr<const OVStaticFile> file);
    void forget(const std::string& key);

private:
    // Bounds of the table; past either, it starts afresh.
    static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxFiles = 512;

    mutable std::mutex mLock;  // guards the two below
    std::unordered_map<std::string, std::shared_ptr<const OVStaticFile>> mFiles;
    std::size_t mBytes = 0;
};
