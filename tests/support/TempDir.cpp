/*
 * Ties a temporary folder to an object's lifetime: construction makes it or throws, and
 * destruction deletes it with its contents.
 */
#include <tests/support/TempDir.h>

#include <platform/fs/FileSystem.h>

#include <stdexcept>

namespace testsupport {

TempDir::TempDir() : path_(platform::fs::MakeTempDir("vstudio-test-")) {
  if (path_.empty()) throw std::runtime_error("Could not create a temporary folder for the test");
}

TempDir::~TempDir() { platform::fs::DeleteRecursive(path_); }

}  // namespace testsupport
