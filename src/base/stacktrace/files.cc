/*
 * Finds the linker's build ID in the running binary's own memory and checks paths against it.
 * OwnBuildId goes from the ELF header through the program headers and hands each note segment to
 * BuildIdIn until one yields an ID. MayOpen compares that ID with the path digit by digit. Nothing
 * here allocates or keeps state, as backtrace_open may call both in a signal handler.
 */
#include "base/stacktrace/files.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <span>
#include <string_view>

// The ELF header of the binary this is linked into, which the linker defines.
extern "C" const ElfW(Ehdr) __ehdr_start [[gnu::visibility("hidden")]];

namespace ovra::stacktrace::internal {
namespace {

constexpr std::string_view kSystemDebugFolder = "/usr/lib/debug/";
constexpr std::string_view kBuildIdFolder = "/usr/lib/debug/.build-id/";
constexpr std::string_view kDebugSuffix = ".debug";

// Rounds up to a multiple of 4: 4 stays 4, 5 becomes 8.
constexpr size_t Aligned4(size_t size) { return (size + 3) & ~size_t{3}; }

// Walks notes laid end to end, each a header, a name and a description, the last two padded to 4
// bytes. The result points into `notes`.
std::span<const uint8_t> BuildIdIn(const char* notes, size_t size) {
  constexpr std::string_view kOwner{"GNU", 4};  // With its terminating zero.
  while (size >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes, sizeof note);
    const size_t name_size = Aligned4(note.n_namesz);
    const size_t description_size = Aligned4(note.n_descsz);
    const size_t rest = size - sizeof note;
    // Subtracting only after the first check keeps the difference from wrapping.
    if (name_size > rest || description_size > rest - name_size) return {};
    const char* name = notes + sizeof note;
    // Each owner numbers its own note types, so the type alone does not settle it.
    if (note.n_type == NT_GNU_BUILD_ID && std::string_view(name, note.n_namesz) == kOwner) {
      return {reinterpret_cast<const uint8_t*>(name + name_size), note.n_descsz};
    }
    notes = name + name_size + description_size;
    size = rest - name_size - description_size;
  }
  return {};
}

// Consumes two lowercase hexadecimal digits of `byte` from the front of `text`.
bool ConsumeHex(std::string_view& text, uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  if (text.size() < 2 || text[0] != kDigits[byte >> 4] || text[1] != kDigits[byte & 15]) {
    return false;
  }
  text.remove_prefix(2);
  return true;
}

}  // namespace

std::span<const uint8_t> OwnBuildId() {
  const auto* header = &__ehdr_start;
  const auto* start = reinterpret_cast<const char*>(header);
  const std::span programs(reinterpret_cast<const ElfW(Phdr)*>(start + header->e_phoff),
                           header->e_phnum);
  // The header begins the segment loaded from the file's start, whose address says where the
  // binary's addresses are loaded.
  const ElfW(Phdr)* first = nullptr;
  for (const ElfW(Phdr) & program : programs) {
    if (program.p_type == PT_LOAD && program.p_offset == 0) {
      first = &program;
      break;
    }
  }
  if (first == nullptr) return {};
  // 0 if the binary sits at its linked addresses, else how far it was moved.
  const uintptr_t bias = reinterpret_cast<uintptr_t>(start) - first->p_vaddr;
  for (const ElfW(Phdr) & program : programs) {
    if (program.p_type != PT_NOTE) continue;
    const auto id =
        BuildIdIn(reinterpret_cast<const char*>(bias + program.p_vaddr), program.p_memsz);
    if (!id.empty()) return id;
  }
  return {};
}

bool MayOpen(std::string_view path, std::span<const uint8_t> own_build_id) {
  if (!path.starts_with(kSystemDebugFolder)) return true;
  // The first byte names the folder and the others the file, hence two at least.
  if (own_build_id.size() < 2 || !path.starts_with(kBuildIdFolder)) return false;
  path.remove_prefix(kBuildIdFolder.size());
  if (!ConsumeHex(path, own_build_id[0]) || !path.starts_with('/')) return false;
  path.remove_prefix(1);
  for (const uint8_t byte : own_build_id.subspan(1)) {
    if (!ConsumeHex(path, byte)) return false;
  }
  // Compares all that is left, so a longer ID or anything after the suffix is refused.
  return path == kDebugSuffix;
}

}  // namespace ovra::stacktrace::internal
