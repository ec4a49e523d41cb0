#include "PemFileWriter.h"

#include <memory>
#include <stdexcept>

#include "Utilities/AtomicFile.h"

namespace credwright {

void PemFileWriter::write(const std::filesystem::path& path, mode_t mode, const std::function<bool(BIO*)>& write,
                          const std::string& createFailure, const std::string& writeFailure) {
    // Secure memory is wiped when freed: the text may be a private key.
    const std::unique_ptr<BIO, decltype(&BIO_free_all)> bio(BIO_new(BIO_s_secmem()), &BIO_free_all);
    if (bio == nullptr) {
        throw std::runtime_error(createFailure);
    }
    if (!write(bio.get()) || BIO_flush(bio.get()) != 1) {
        throw std::runtime_error(writeFailure);
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    Utilities::AtomicFileOptions options;
    options.mode = mode;
    options.forceMode = true;
    try {
        Utilities::replaceFileAtomically(path.string(), data, size > 0 ? static_cast<size_t>(size) : 0, options);
    } catch (const Utilities::AtomicFileError& e) {
        throw std::runtime_error(e.step() == Utilities::AtomicFileError::Step::Write ? writeFailure : createFailure);
    }
}

}  // namespace credwright
