// Loading plug-ins through the dynamic loader.
#include "plugins/PluginLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/PluginAuthenticity.h"
#include "registry/LibraryState.h"
#include "registry/Registry.h"

namespace {

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The loader knows objects by the name they were opened with: an earlier plug-in opened
// through a descriptor of the same number would be taken for this file. Returns fd, or a
// duplicate of it whose path names no loaded object (the caller closes it); -1 when none
// was found.
int unambiguousDescriptor(int fd) {
    constexpr int kTries = 8;
    std::vector<int> spare;
    int candidate = fd;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::string path = descriptorPath(candidate);
        void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        bool clash = false;
        if (probe != nullptr) {
            struct link_map* map = nullptr;
            clash = dlinfo(probe, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
                    map->l_name == nullptr || path == map->l_name;
            dlclose(probe);
        }
        if (!clash) {
            for (int s : spare) {
                if (s != candidate) {
                    close(s);
                }
            }
            return candidate;
        }
        const int next = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (next < 0) {
            break;
        }
        spare.push_back(next);
        candidate = next;
    }
    for (int s : spare) {
        close(s);
    }
    return -1;
}

// Opens the already checked file behind fd with every symbol resolved.
void* openLibrary(int fd) {
    const int usable = unambiguousDescriptor(fd);
    if (usable < 0) {
        return nullptr;
    }
    void* library = dlopen(descriptorPath(usable).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (usable != fd) {
        close(usable);
    }
    return library;
}

// True when a registered descriptor came from this library: the loader hands out the same
// handle for a file that is loaded already.
bool libraryInUse(void* library) {
    crlib::ListLock lock;
    if (!crlib::libraryInitialized()) {
        return true;
    }
    for (const CryptoAlgDescriptor* d = pCryptoPluginInfo->head; d != nullptr; d = d->next) {
        if (d->library_handle == library) {
            return true;
        }
    }
    return false;
}

// Lists the plug-in's descriptor unless it, its name or its id is registered already.
bool registerPlugin(CryptoAlgDescriptor* descriptor, void* library) {
    if (strnlen(descriptor->name, sizeof(descriptor->name)) == sizeof(descriptor->name)) {
        return false;
    }
    crlib::ListLock lock;
    if (!crlib::libraryInitialized()) {
        return false;
    }
    for (const CryptoAlgDescriptor* d = pCryptoPluginInfo->head; d != nullptr; d = d->next) {
        if (d == descriptor || d->id == descriptor->id || crlib::nameMatches(d, descriptor->name)) {
            return false;
        }
    }
    descriptor->library_handle = library;
    descriptor->use_count = 0;
    crlib::linkAtHead(descriptor);
    return true;
}

// Takes an unused descriptor out of the registry and hands back the library to close.
// The caller holds the lock.
void* detach(CryptoAlgDescriptor* descriptor) {
    if (crlib::isListed(descriptor)) {
        crlib::unlink(descriptor);
    }
    void* library = descriptor->library_handle;
    descriptor->library_handle = nullptr;
    return library;
}

}  // namespace

namespace crlib {

void releasePluginUse(CryptoAlgDescriptor* descriptor) {
    void* library = nullptr;
    {
        ListLock lock;
        if (descriptor->use_count > 0) {
            --descriptor->use_count;
        }
        if (descriptor->use_count == 0) {
            library = detach(descriptor);
        }
    }
    if (library != nullptr) {
        dlclose(library);  // the descriptor belongs to the library and goes with it
    }
}

void unloadAllPlugins() {
    std::vector<void*> libraries;
    {
        ListLock lock;
        CryptoAlgDescriptor* d = pCryptoPluginInfo->head;
        while (d != nullptr) {
            CryptoAlgDescriptor* next = d->next;
            if (d->library_handle != nullptr) {
                libraries.push_back(detach(d));
            }
            d = next;
        }
    }
    for (void* library : libraries) {
        dlclose(library);
    }
}

}  // namespace crlib

extern "C" {

int32_t CryptoAlgLoad(const char* algorithm) {
    if (algorithm == nullptr || !crlib::libraryInitialized()) {
        return 0;
    }
    // One descriptor serves the checks, the code and the load, so what is loaded is what
    // was checked.
    const int fd = crlib::openPluginFile(algorithm);
    if (fd < 0) {
        return 0;
    }
    void* library = crlib::pluginFileAuthentic(algorithm, fd) ? openLibrary(fd) : nullptr;
    close(fd);
    if (library == nullptr) {
        return 0;
    }
    // A loaded plug-in is not asked again: its create_instance may refill the listed descriptor.
    auto create = libraryInUse(library)
                      ? nullptr
                      : reinterpret_cast<CryptoCreateInstanceFn>(dlsym(library, "create_instance"));
    CryptoAlgDescriptor* descriptor = create != nullptr ? create() : nullptr;
    if (descriptor == nullptr || !registerPlugin(descriptor, library)) {
        dlclose(library);
        return 0;
    }
    return 1;
}

int32_t CryptoAlgLoaded(const char* algorithm) {
    CryptoAlgDescriptor* descriptor = nullptr;
    return CryptoAlgGet(&descriptor, algorithm) == 1 ? 1 : 0;
}

int32_t CryptoAlgUnload(CryptoAlgDescriptor* descriptor) {
    if (descriptor == nullptr || !crlib::libraryInitialized()) {
        return 0;
    }
    void* library = nullptr;
    {
        crlib::ListLock lock;
        if (descriptor->use_count > 0) {
            return 0;  // open handles still use its code
        }
        library = detach(descriptor);
    }
    if (library != nullptr) {
        dlclose(library);
    }
    return 1;
}

}  // extern "C"
