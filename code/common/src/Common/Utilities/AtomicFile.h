#pragma once

#include <sys/types.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace Utilities {

// How a replaced file gets its mode and owner.
struct AtomicFileOptions
{
    // Mode of a new file, less the umask; with forceMode the exact mode of the file in every case.
    mode_t mode = 0666;
    // Apply mode when replacing as well. Otherwise an existing file must be writable and keeps
    // its mode, owner and group; a replacement that could not keep them is refused (Prepare).
    bool forceMode = false;
    // When the path is a symbolic link, replace the file it names and keep the link.
    bool followLink = false;
    // Without forceMode: when no temporary can be made beside an existing writable file (a folder
    // the caller may not write), overwrite the file in place instead: write, sync, cut to the
    // new length, sync. Not atomic: a failure at its Write step may leave part of the new bytes.
    bool inPlaceFallback = false;
};

// A replacement that did not happen; the old file, if any, is untouched and no temporary is left
// (except as said for inPlaceFallback).
class AtomicFileError : public std::runtime_error
{
public:
    enum class Step
    {
        Prepare, // the target could not be examined or the temporary could not be made
        Write,   // the temporary could not be written, synced or closed
        Rename,  // the temporary could not be moved over the target
    };

    AtomicFileError(Step step, const std::string& what, int error = 0)
        : std::runtime_error(what), mStep(step), mError(error)
    {
    }

    Step step() const { return mStep; }
    // The errno of the failed call, 0 when none applies.
    int error() const { return mError; }

private:
    Step mStep;
    int mError;
};

// Writes the bytes to a new file in the target's folder, syncs it, renames it over the target and
// syncs the folder, so the file on disk always holds either the old or the whole new content.
void replaceFileAtomically(const std::string& path, const void* data, std::size_t size,
                           const AtomicFileOptions& options);

} // namespace Utilities
