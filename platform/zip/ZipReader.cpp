/*
 * Opens zip archives from memory or a file through libzip and hands out their entries as streams.
 * ZipReader owns the archive handle and each ZipEntryStream owns one open entry, so streams must
 * be destroyed before their reader. Both Open functions report failure through a null result and
 * an optional error text.
 */
#include <platform/zip/ZipReader.h>

#include <zip.h>

namespace platform {

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string ErrorText(zip_error_t* e) { return zip_error_strerror(e); }

}  // namespace

ZipEntryStream::ZipEntryStream(zip_file* file) : file_(file) {}

ZipEntryStream::~ZipEntryStream() { zip_fclose(file_); }

std::int64_t ZipEntryStream::Read(char* buf, std::size_t n) {
  zip_int64_t got = zip_fread(file_, buf, n);
  if (got < 0) {
    // Kept as text so that Error can still return it after later calls.
    error_ = ErrorText(zip_file_get_error(file_));
    return -1;
  }
  return got;
}

std::string ZipEntryStream::Error() const { return error_; }

ZipReader::ZipReader(zip* archive) : archive_(archive) {}

// Closes the archive without writing anything back.
ZipReader::~ZipReader() { zip_discard(archive_); }

std::unique_ptr<ZipReader> ZipReader::OpenMemory(std::string_view bytes, const std::string& password,
                                                 std::string* error) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The 0 tells libzip not to free the bytes, which stay the caller's.
  zip_source_t* source = zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &zerr);
  if (!source) {
    SetError(error, "Cannot read the archive bytes: " + ErrorText(&zerr));
    zip_error_fini(&zerr);
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zerr);
  if (!archive) {
    SetError(error, "The data is not a readable zip archive: " + ErrorText(&zerr));
    // The archive takes over the source only when opening succeeds; until then it must be freed
    // here.
    zip_source_free(source);
    zip_error_fini(&zerr);
    return nullptr;
  }
  zip_error_fini(&zerr);
  if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
    SetError(error, std::string("Cannot set the archive password: ") + zip_strerror(archive));
    // No ZipReader owns the handle yet, so it is released by hand.
    zip_discard(archive);
    return nullptr;
  }
  return std::unique_ptr<ZipReader>(new ZipReader(archive));
}

std::unique_ptr<ZipReader> ZipReader::OpenFile(const std::string& path, const std::string& password,
                                               std::string* error) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    // zip_open reports a plain code, which must be wrapped in an error object to get its text.
    zip_error_t zerr;
    zip_error_init_with_code(&zerr, code);
    SetError(error, "The file '" + path + "' is not a readable zip archive: " + ErrorText(&zerr));
    zip_error_fini(&zerr);
    return nullptr;
  }
  if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
    SetError(error, std::string("Cannot set the archive password: ") + zip_strerror(archive));
    zip_discard(archive);
    return nullptr;
  }
  return std::unique_ptr<ZipReader>(new ZipReader(archive));
}

std::size_t ZipReader::Count() const {
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  // libzip returns a negative number on failure, which would become a huge count if cast.
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

ZipEntryInfo ZipReader::Entry(std::size_t i) const {
  ZipEntryInfo info;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, i, 0, &st) != 0) return info;
  // libzip marks which fields it filled in; the others keep their defaults in the record.
  if ((st.valid & ZIP_STAT_NAME) && st.name) info.name = st.name;
  if (st.valid & ZIP_STAT_SIZE) info.size = st.size;
  if (st.valid & ZIP_STAT_COMP_SIZE) info.compressedSize = st.comp_size;
  info.isDirectory = !info.name.empty() && info.name.back() == '/';
  return info;
}

std::unique_ptr<ZipEntryStream> ZipReader::OpenEntry(std::size_t i, std::string* error) {
  zip_file_t* file = zip_fopen_index(archive_, i, 0);
  if (!file) {
    // The reason is kept in the archive handle, as there is no stream to ask.
    SetError(error, "Cannot open archive entry " + std::to_string(i) + ": " + zip_strerror(archive_));
    return nullptr;
  }
  return std::make_unique<ZipEntryStream>(file);
}

}  // namespace platform
