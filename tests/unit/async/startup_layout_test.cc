#include <elf.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::test {
namespace {

struct ElfSection {
  uint64_t address = 0;
  uint64_t size = 0;
  uint64_t flags = 0;
};

// The sections of a 64-bit ELF shared library, and the addresses of the
// functions among `wanted` that it defines.
class ElfFile {
 public:
  ElfFile(const std::string& path, const std::set<std::string>& wanted) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    bytes_.resize(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    if (bytes_.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes_.data(), ELFMAG, SELFMAG) != 0 ||
        bytes_[EI_CLASS] != ELFCLASS64) {
      return;
    }
    const auto* header = at<Elf64_Ehdr>(0);
    if (!header || header->e_shstrndx >= header->e_shnum) return;
    std::vector<Elf64_Shdr> headers;
    for (int i = 0; i < header->e_shnum; ++i) {
      const auto* one = at<Elf64_Shdr>(header->e_shoff + uint64_t(i) * sizeof(Elf64_Shdr));
      if (!one) return;
      headers.push_back(*one);
    }
    const Elf64_Shdr& names = headers[header->e_shstrndx];
    for (const Elf64_Shdr& one : headers) {
      sections_[string(names, one.sh_name)] = ElfSection{one.sh_addr, one.sh_size, one.sh_flags};
    }
    // The full symbol table when the library has one, else the exported.
    for (uint32_t type : {SHT_SYMTAB, SHT_DYNSYM}) {
      for (const Elf64_Shdr& table : headers) {
        if (table.sh_type != type || table.sh_link >= headers.size()) continue;
        for (uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= table.sh_size; offset += sizeof(Elf64_Sym)) {
          const auto* symbol = at<Elf64_Sym>(table.sh_offset + offset);
          if (!symbol) break;
          if (ELF64_ST_TYPE(symbol->st_info) != STT_FUNC || symbol->st_shndx == SHN_UNDEF || symbol->st_value == 0) {
            continue;
          }
          std::string name = string(headers[table.sh_link], symbol->st_name);
          if (wanted.count(name)) functions_.emplace(std::move(name), Function{symbol->st_value, symbol->st_size});
        }
      }
      if (!functions_.empty()) break;
    }
    ok_ = true;
  }

  bool ok() const { return ok_; }
  std::optional<ElfSection> section(const std::string& name) const {
    auto found = sections_.find(name);
    if (found == sections_.end()) return std::nullopt;
    return found->second;
  }
  struct Function {
    uint64_t address = 0;
    uint64_t size = 0;
  };
  std::optional<Function> function(const std::string& name) const {
    auto found = functions_.find(name);
    if (found == functions_.end()) return std::nullopt;
    return found->second;
  }

 private:
  template <typename T>
  const T* at(uint64_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(bytes_.data() + offset);
  }
  std::string string(const Elf64_Shdr& table, uint64_t offset) const {
    if (table.sh_offset + offset >= bytes_.size()) return {};
    const char* start = bytes_.data() + table.sh_offset + offset;
    return std::string(start, strnlen(start, bytes_.size() - table.sh_offset - offset));
  }

  std::vector<char> bytes_;
  std::map<std::string, ElfSection> sections_;
  std::map<std::string, Function> functions_;
  bool ok_ = false;
};

std::set<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// The libraries the launcher maps at start-up are linked with the
// functions it runs up to the sign-in page first in their text and together,
// so the kernel's read-around of those few pages does not map the whole
// text. The layout is lost without a sound (the flag, the linker script or
// the list dropped) and only the start-up memory would show it.
TEST(StartUpLayout, TheStartUpPathComesFirstAndTogetherInEachLibrary) {
  struct Case {
    const char* library;
    const char* order;
    const char* entry;  // a function the launcher always runs, or nullptr
    size_t listed;      // at least this many names in the list
  };
  const Case cases[] = {
      {STARTUP_APP_LIBRARY, STARTUP_APP_ORDER, "quorlen_app_main", 50},
      {STARTUP_HTTP_LIBRARY, STARTUP_HTTP_ORDER, nullptr, 10},
      {STARTUP_PLATFORM_LIBRARY, STARTUP_PLATFORM_ORDER, nullptr, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    auto names = linesOf(c.order);
    ASSERT_GE(names.size(), c.listed) << c.order;
    if (c.entry) names.insert(c.entry);
    const ElfFile elf(c.library, names);
    ASSERT_TRUE(elf.ok());
    const auto text = elf.section(".text");
    ASSERT_TRUE(text);

    // Builds differ in what they inline, so only the listed functions this
    // build has count. Together they take about the sum of their sizes (and
    // alignment) at the start of .text; spread out, most would lie further.
    std::vector<std::pair<std::string, ElfFile::Function>> present;
    uint64_t sizes = 0;
    for (const std::string& name : names) {
      if (const auto function = elf.function(name)) {
        present.emplace_back(name, *function);
        sizes += function->size;
      }
    }
    ASSERT_GE(present.size(), names.size() / 3) << "most listed functions are gone: regenerate the list";
    const uint64_t end = text->address + sizes + sizes / 4 + 4096;
    size_t inside = 0;
    std::string outside;
    for (const auto& [name, function] : present) {
      if (function.address >= text->address && function.address < end) {
        ++inside;
      } else if (outside.size() < 400) {
        outside += " " + name;
      }
    }
    EXPECT_GE(inside * 10, present.size() * 9)
        << inside << " of " << present.size() << " at the start of .text; elsewhere:" << outside;
    if (c.entry) {
      const auto entry = elf.function(c.entry);
      ASSERT_TRUE(entry);
      EXPECT_TRUE(entry->address >= text->address && entry->address < end) << c.entry;
    }
  }
}

}  // namespace
}  // namespace quorlen::test
