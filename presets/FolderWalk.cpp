#include "presets/FolderWalk.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <sys/stat.h>
#endif

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace korva
{
namespace
{
/** What a folder is on disk, whichever path leads to it. */
struct FolderIdentity
{
    juce::uint64 volume = 0, index = 0;

    bool operator< (const FolderIdentity& other) const
    {
        return std::tie (volume, index) < std::tie (other.volume, other.index);
    }
};

#if JUCE_WINDOWS
std::optional<FolderIdentity> identityOf (const juce::File& folder)
{
    // A folder opens only with the backup-semantics flag; links and junctions on the way are followed.
    const auto handle = CreateFileW (folder.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;

    BY_HANDLE_FILE_INFORMATION info {};
    const auto known = GetFileInformationByHandle (handle, &info) != FALSE;
    CloseHandle (handle);
    if (! known)
        return std::nullopt;

    return FolderIdentity { info.dwVolumeSerialNumber,
                            ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow };
}
#else
std::optional<FolderIdentity> identityOf (const juce::File& folder)
{
    // stat follows links, so a link and the folder it leads to give the same device and inode.
    struct stat info {};
    if (stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return FolderIdentity { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
}
#endif

struct Entry
{
    juce::File file;
    std::optional<FolderIdentity> folder;   // set for a folder (or a link to one)
    bool isLink = false;
};

using Listing = std::vector<Entry>;

// One folder's entries in the order the file system reports them. A folder that vanished or cannot
// be looked at between being listed and being asked about is left out.
Listing listingOf (const juce::File& folder)
{
    Listing entries;
    for (const auto& found : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        Entry entry { found.getFile(), std::nullopt, false };
        if (found.isDirectory())
        {
            entry.folder = identityOf (entry.file);
            entry.isLink = entry.file.isSymbolicLink();
            if (! entry.folder.has_value())
                continue;
        }
        entries.push_back (std::move (entry));
    }
    return entries;
}

/** Depth first, with a stack of its own rather than recursion, so a deep tree needs no deep stack. */
class FolderWalk
{
public:
    explicit FolderWalk (juce::String wildcardToMatch) : wildcard (std::move (wildcardToMatch)) {}

    juce::Array<juce::File> run (const Entry& root)
    {
        listOwnFolders (root);
        enter (root);
        while (! open.empty())
            step();
        return found;
    }

private:
    struct OpenFolder
    {
        const Listing* listing;
        size_t next = 0;
    };

    // Every folder reached from the root without passing a link, listed once beforehand: a link to
    // one of them is then known as such wherever it is met, also before the folder itself.
    void listOwnFolders (const Entry& root)
    {
        std::vector<Entry> pending { root };
        while (! pending.empty())
        {
            const auto folder = pending.back();
            pending.pop_back();
            if (listings.count (*folder.folder) > 0)
                continue;

            for (const auto& entry : listings[*folder.folder] = listingOf (folder.file))
                if (entry.folder.has_value() && ! entry.isLink)
                    pending.push_back (entry);
        }
    }

    void enter (const Entry& folder)
    {
        const auto& id = *folder.folder;
        const auto ownFolderThroughLink = folder.isLink && listings.count (id) > 0;
        if (ownFolderThroughLink || ! entered.insert (id).second)
            return;

        auto listing = listings.find (id);
        if (listing == listings.end())
            listing = listings.emplace (id, listingOf (folder.file)).first;

        open.push_back ({ &listing->second });
    }

    void step()
    {
        auto& top = open.back();
        if (top.next == top.listing->size())
        {
            open.pop_back();
            return;
        }

        const auto& entry = (*top.listing)[top.next++];
        if (entry.folder.has_value())
            enter (entry);
        else if (entry.file.getFileName().matchesWildcard (wildcard, ! juce::File::areFileNamesCaseSensitive()))
            found.add (entry.file);
    }

    juce::String wildcard;
    std::map<FolderIdentity, Listing> listings;
    std::set<FolderIdentity> entered;
    std::vector<OpenFolder> open;
    juce::Array<juce::File> found;
};
} // namespace

juce::Array<juce::File> findFilesEnteringEachFolderOnce (const juce::File& folder, const juce::String& wildcard)
{
    if (! folder.isDirectory())
        return {};

    const auto id = identityOf (folder);
    if (! id.has_value())
        return {};

    return FolderWalk (wildcard).run ({ folder, id, false });
}

} // namespace korva
