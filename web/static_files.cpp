/*
 * Holds files in memory together with the stat taken for each, and decides when a copy may be
 * stored or still be used. find does not look at the disk, so its caller has to pass a fresh stat
 * of the file's path to unchangedAt before using the copy. Files are handed out by shared pointer:
 * one that keep or forget drops from the table lives on for the requests still holding it.
 */
#include "web/static_files.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace {

// How many results of variant() a file keeps (browsers, index-page queries).
constexpr std::size_t kMaxVariants = 4;
// How old a file's last change must be before it is kept.
constexpr int64_t kSettleNanoseconds = 1'000'000'000;

int64_t nanoseconds(const timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

OVStaticFile::OVStaticFile(std::string path, std::string bytes, const struct stat& identity,
                           std::string contentType, bool indexPage)
    : mPath(std::move(path)),
      mBytes(std::make_shared<const std::string>(std::move(bytes))),
      mIdentity(identity),
      mContentType(std::move(contentType)),
      mIndexPage(indexPage)
{
}

bool OVStaticFile::unchangedAt(const struct stat& now) const
{
    // The size is compared twice: with the earlier stat and with the bytes really read, so a copy
    // that came out shorter or longer than its stat said does not count as unchanged.
    return S_ISREG(now.st_mode) && now.st_dev == mIdentity.st_dev && now.st_ino == mIdentity.st_ino
           && now.st_size == mIdentity.st_size && sameTime(now.st_mtim, mIdentity.st_mtim)
           && sameTime(now.st_ctim, mIdentity.st_ctim)
           && static_cast<std::size_t>(now.st_size) == mBytes->size();
}

bool OVStaticFile::settled() const
{
    // The file system's own clock, which the calendar clock of the tests
    // does not move: the change times come from it.
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t newest = std::max(nanoseconds(mIdentity.st_mtim), nanoseconds(mIdentity.st_ctim));
    // The later of the two times decides, and strictly: a file last changed at 10.0 s is settled
    // only once the clock is past 11.0 s. A time in the future is not settled either.
    return newest + kSettleNanoseconds < nanoseconds(now);
}

std::shared_ptr<const std::string>
OVStaticFile::variant(const std::string& key, const std::function<void(std::string&)>& make) const
{
    {
        const std::lock_guard hold(mLock);
        for (const auto& [made, body] : mVariants)
            if (made == key)
                return body;
    }
    // Made outside the lock; two threads making one key keep the same text.
    std::string body = *mBytes;
    make(body);
    auto shared = std::make_shared<const std::string>(std::move(body));
    const std::lock_guard hold(mLock);
    // The result stored first goes first, however recently it was handed out.
    if (mVariants.size() >= kMaxVariants)
        mVariants.erase(mVariants.begin());
    mVariants.emplace_back(key, shared);
    return shared;
}

OVStaticFiles& OVStaticFiles::shared()
{
    static OVStaticFiles* const files = new OVStaticFiles();  // never destroyed
    return *files;
}

std::shared_ptr<const OVStaticFile> OVStaticFiles::find(const std::string& key) const
{
    const std::lock_guard hold(mLock);
    const auto found = mFiles.find(key);
    return found == mFiles.end() ? nullptr : found->second;
}

void OVStaticFiles::keep(const std::string& key, std::shared_ptr<const OVStaticFile> file)
{
    // Tested before the lock is taken, because forget takes the same mutex, which is not
    // recursive.
    if (!file || file->size() > kMaxFileBytes || !file->settled()) {
        forget(key);
        return;
    }
    const std::lock_guard hold(mLock);
    // The old entry leaves the byte count before the bounds are tested, so a replacement is not
    // counted twice.
    if (const auto old = mFiles.find(key); old != mFiles.end()) {
        mBytes -= old->second->size();
        mFiles.erase(old);
    }
    // With 15.5 MiB held, a 1 MiB file would pass the 16 MiB bound: the table is emptied and then
    // holds that file alone.
    if (mBytes + file->size() > kMaxBytes || mFiles.size() >= kMaxFiles) {
        mFiles.clear();
        mBytes = 0;
    }
    mBytes += file->size();
    mFiles.emplace(key, std::move(file));
}

void OVStaticFiles::forget(const std::string& key)
{
    const std::lock_guard hold(mLock);
    if (const auto old = mFiles.find(key); old != mFiles.end()) {
        mBytes -= old->second->size();
        mFiles.erase(old);
    }
}
