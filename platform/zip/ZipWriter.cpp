/*
 * Collects entries in memory and writes them through libzip to a file or a string. Nothing reaches
 * libzip before WriteToFile or WriteToMemory, which both open an archive, pass it to AddEntries
 * and finish with Close. Writing leaves the entries in place, so the same writer can write again.
 */
#include <platform/zip/ZipWriter.h>

#include <zip.h>

namespace platform {

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

zip_uint16_t LibzipMethod(ZipEncryption method) {
  // Any method other than Aes256 selects the traditional PKWARE cipher.
  return method == ZipEncryption::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
}

// Closing writes the archive; on failure the handle is still open and must be
// discarded.
bool Close(zip_t* archive, std::string* error) {
  if (zip_close(archive) == 0) return true;
  SetError(error, std::string("Cannot write the archive: ") + zip_strerror(archive));
  zip_discard(archive);
  return false;
}

}  // namespace

void ZipWriter::AddDirectory(std::string name) {
  // "docs" becomes "docs/", and an empty name becomes "/".
  if (name.empty() || name.back() != '/') name.push_back('/');
  entries_.push_back(Entry{std::move(name), {}, true});
}

void ZipWriter::AddFile(std::string name, std::string bytes) {
  entries_.push_back(Entry{std::move(name), std::move(bytes), false});
}

// Applies at writing time to every file entry, whether added before or after this call. An empty
// password means no encryption.
void ZipWriter::SetPassword(std::string password, ZipEncryption method) {
  password_ = std::move(password);
  method_ = method;
}

// On failure the archive stays open, and the caller must discard it.
bool ZipWriter::AddEntries(zip_t* archive, std::string* error) const {
  for (const Entry& entry : entries_) {
    zip_int64_t index;
    if (entry.directory) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The data stays in entries_ until the archive is closed, so libzip may
      // read it in place.
      zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
      if (!data) {
        SetError(error, std::string("Cannot add entry \"") + entry.name + "\": " + zip_strerror(archive));
        return false;
      }
      index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
      // libzip owns the source only once the entry is added.
      if (index < 0) zip_source_free(data);
    }
    if (index < 0) {
      SetError(error, std::string("Cannot add entry \"") + entry.name + "\": " + zip_strerror(archive));
      return false;
    }
    // Directory entries have no data to encrypt.
    if (!entry.directory && !password_.empty() &&
        zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), LibzipMethod(method_), password_.c_str()) !=
            0) {
      SetError(error, std::string("Cannot encrypt entry \"") + entry.name + "\": " + zip_strerror(archive));
      return false;
    }
  }
  return true;
}

bool ZipWriter::WriteToFile(const std::string& path, std::string* error) const {
  int code = 0;
  // An existing archive is replaced, but only when closing writes the new one, so discarding after
  // a failed entry leaves the old file as it was.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t zerr;
    zip_error_init_with_code(&zerr, code);
    SetError(error, "Cannot create the archive " + path + ": " + zip_error_strerror(&zerr));
    zip_error_fini(&zerr);
    return false;
  }
  if (!AddEntries(archive, error)) {
    zip_discard(archive);
    return false;
  }
  return Close(archive, error);
}

std::optional<std::string> ZipWriter::WriteToMemory(std::string* error) const {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  if (!sink) {
    SetError(error, std::string("Cannot create the archive buffer: ") + zip_error_strerror(&zerr));
    zip_error_fini(&zerr);
    return std::nullopt;
  }
  zip_t* archive = zip_open_from_source(sink, ZIP_TRUNCATE, &zerr);
  if (!archive) {
    SetError(error, std::string("Cannot create the archive: ") + zip_error_strerror(&zerr));
    zip_error_fini(&zerr);
    // A failed open leaves the source with us.
    zip_source_free(sink);
    return std::nullopt;
  }
  zip_error_fini(&zerr);
  // Keep the buffer alive past zip_close, which would otherwise free it.
  zip_source_keep(sink);
  bool ok = AddEntries(archive, error);
  if (!ok) {
    zip_discard(archive);
  } else {
    ok = Close(archive, error);
  }
  if (!ok) {
    zip_source_free(sink);
    return std::nullopt;
  }

  std::string bytes;
  // Closing has stored the finished archive in the source, so it can now be opened for reading.
  bool readOk = zip_source_open(sink) == 0;
  if (readOk) {
    char buf[8192];
    zip_int64_t got;
    while ((got = zip_source_read(sink, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(got));
    // The loop stops at 0 for the end or below 0 for an error, and only the first counts as
    // success.
    readOk = got == 0;
    zip_source_close(sink);
  }
  if (!readOk)
    SetError(error, std::string("Cannot read back the archive: ") + zip_error_strerror(zip_source_error(sink)));
  // Comes after the error text is taken, since that text belongs to the source.
  zip_source_free(sink);
  if (!readOk) return std::nullopt;
  return bytes;
}

}  // namespace platform
