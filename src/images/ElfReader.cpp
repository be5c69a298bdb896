/*
 * Reads AVR firmware from an ELF file and puts its Flash or EEPROM part into a memory image.
 * LoadElf calls ReadElfFile, which collects the file in memory, and ReadElfBytes, which checks it
 * and takes Flash from the loadable segments and the rest from named sections. Offsets and sizes
 * from the file are checked against its length before bytes are copied. A file that was read but
 * is unusable carries a reason, while one that could not be read carries none; LoadElf logs the
 * two differently.
 */
#include "images/ElfReader.h"

#include "images/FilePieces.h"
#include "images/ImageFileLines.h"
#include "images/Sha256.h"

#include <algorithm>
#include <cstring>
#include <gelf.h>
#include <libelf.h>
#include <memory>

namespace strizh::images {
namespace {

// ELF files of firmware are small; anything larger is not one we can use.
constexpr std::size_t kMaxElfBytes = 256u << 20;

constexpr std::string_view kTruncated = "файл обрезан или повреждён";

// Lets a unique_ptr end the libelf descriptor on each of the early returns in ReadElfBytes.
struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};

// Gives the phrase for a refusal; a machine not in the table is shown by its number alone.
std::string MachineName(unsigned machine) {
    struct Name {
        unsigned machine;
        std::string_view name;
    };
    static constexpr Name kNames[] = {
        {EM_386, "Intel 80386"}, {EM_X86_64, "x86-64"},       {EM_ARM, "ARM"},
        {EM_AARCH64, "AArch64"}, {EM_RISCV, "RISC-V"},        {EM_MIPS, "MIPS"},
        {EM_PPC, "PowerPC"},     {EM_PPC64, "PowerPC64"},     {EM_SPARC, "SPARC"},
        {EM_S390, "IBM S/390"},  {EM_68K, "Motorola 68000"},  {EM_MSP430, "MSP430"},
        {EM_8051, "Intel 8051"}, {EM_XTENSA, "Xtensa"},       {EM_SH, "SuperH"},
        {EM_IA_64, "IA-64"},     {EM_LOONGARCH, "LoongArch"},
    };
    for (const Name& name : kNames) {
        if (name.machine == machine) {
            return std::string(name.name) + " (машина " + std::to_string(machine) + ")";
        }
    }
    return "машины " + std::to_string(machine);
}

// e_machine sits at the same place in 32- and 64-bit headers, in the file's byte order.
unsigned RawMachine(std::string_view bytes) {
    // The field follows 16 identification bytes and the 2-byte file type. The caller must have
    // checked that the file is that long. The two names go by position in the file, not by weight:
    // a little-endian AVR file holds 0x53 0x00, which gives 83.
    const auto low = static_cast<unsigned char>(bytes[18]);
    const auto high = static_cast<unsigned char>(bytes[19]);
    return bytes[EI_DATA] == ELFDATA2MSB ? (low << 8) | high : (high << 8) | low;
}

// Comparing with what remains after the offset avoids the sum offset + size, which could wrap
// around. In a file of 120 bytes, offset 100 leaves room for a size of at most 20.
bool Fits(std::uint64_t offset, std::uint64_t size, std::size_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

// Setting fileRead tells this result from the plain ElfRead that ReadElfFile returns for an
// unreadable file.
ElfRead Refused(std::string reason) {
    ElfRead read;
    read.fileRead = true;
    read.reason = std::move(reason);
    return read;
}

// Reads four bytes as a little-endian number at any alignment and on any host: 18 00 00 00 in hex
// gives 24. The caller must make sure that all four lie inside the view.
std::uint32_t Word(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// A device name as avr-gcc spells them; anything else is no name we can trust or show.
bool IsDeviceName(std::string_view name) {
    constexpr std::size_t kLongestName = 32;
    return !name.empty() && name.size() <= kLongestName && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

constexpr std::uint32_t kArchitectureMask = 0x7F; // bit 7 of e_flags only says the link relaxed

// Copies the bytes without checking the range, so callers have to pass Fits first.
std::vector<std::uint8_t> Bytes(std::string_view file, std::uint64_t offset, std::uint64_t size) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(file.data()) + offset;
    return {first, first + size};
}

} // namespace

bool HasElfMagic(const std::string& path) {
    std::string head;
    ReadFileInPieces(path, [&head](std::string_view piece) {
        // Only the bytes still wanted are taken, however the file is divided into pieces. The
        // subtraction cannot wrap, because reading stops as soon as the head is full.
        head.append(piece.substr(0, SELFMAG - head.size()));
        return head.size() < SELFMAG;
    });
    return head.size() == SELFMAG && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0;
}

ElfRead ReadElfBytes(std::string_view file) {
    if (file.size() < SELFMAG || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        return Refused("это не ELF-файл");
    }
    // From here on the file says it is ELF: too short for its header means cut off.
    if (file.size() < sizeof(Elf32_Ehdr)) {
        return Refused(std::string(kTruncated));
    }
    // The machine is checked before the class, so a 64-bit x86 program is refused by its machine's
    // name and not as an AVR file of the wrong width.
    const unsigned machine = RawMachine(file);
    if (machine != EM_AVR) {
        return Refused("файл собран для " + MachineName(machine) + ", а не для AVR");
    }
    if (file[EI_CLASS] != ELFCLASS32) {
        return Refused("файл AVR должен быть 32-разрядным ELF");
    }

    // libelf requires this call before its other functions; the static variable makes it happen
    // once, even with several threads.
    static const unsigned version = elf_version(EV_CURRENT);
    if (version == EV_NONE) {
        return Refused("библиотека libelf не работает");
    }
    // libelf reads from a buffer of its own, which it may not outlive.
    std::string copy(file);
    // The descriptor is declared after the buffer it reads from, so it is destroyed first.
    const std::unique_ptr<Elf, ElfCloser> elf(elf_memory(copy.data(), copy.size()));
    const Elf32_Ehdr* header = elf ? elf32_getehdr(elf.get()) : nullptr;
    if (header == nullptr || elf_kind(elf.get()) != ELF_K_ELF) {
        return Refused(std::string(kTruncated));
    }
    std::size_t segments = 0;
    std::size_t sections = 0;
    std::size_t names = 0;
    // libelf quietly reports no sections when their table lies past the end: check the header's word.
    if (elf_getphdrnum(elf.get(), &segments) != 0 || elf_getshdrnum(elf.get(), &sections) != 0 ||
        !Fits(header->e_phoff, std::uint64_t{header->e_phnum} * header->e_phentsize, copy.size()) ||
        !Fits(header->e_shoff, std::uint64_t{header->e_shnum} * header->e_shentsize, copy.size()) ||
        sections < header->e_shnum || segments < header->e_phnum ||
        // libelf hands out the tables in place; a table off its 4-byte alignment is no valid file.
        header->e_phoff % 4 != 0 || header->e_shoff % 4 != 0) {
        return Refused(std::string(kTruncated));
    }

    ElfFirmware firmware;
    const Elf32_Phdr* programHeaders = segments > 0 ? elf32_getphdr(elf.get()) : nullptr;
    if (segments > 0 && programHeaders == nullptr) {
        return Refused(std::string(kTruncated));
    }
    for (std::size_t i = 0; i < segments; ++i) {
        const Elf32_Phdr& segment = programHeaders[i];
        // Segments without file bytes, such as zeroed memory, have nothing to program. The
        // physical address is used because initialised variables are stored in Flash at that
        // address and copied to RAM at start-up; addresses from kElfDataSpace on are not Flash.
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0 || segment.p_paddr >= kElfDataSpace) {
            continue;
        }
        if (!Fits(segment.p_offset, segment.p_filesz, copy.size())) {
            return Refused(std::string(kTruncated));
        }
        firmware.flash.push_back({segment.p_paddr, Bytes(file, segment.p_offset, segment.p_filesz)});
    }

    if (sections > 0 && elf_getshdrstrndx(elf.get(), &names) != 0) {
        return Refused(std::string(kTruncated));
    }
    for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section != nullptr;
         section = elf_nextscn(elf.get(), section)) {
        const Elf32_Shdr* sectionHeader = elf32_getshdr(section);
        if (sectionHeader == nullptr) {
            return Refused(std::string(kTruncated));
        }
        // A section cut off by the end of the file means the file is truncated, whatever it holds.
        if (sectionHeader->sh_type != SHT_NOBITS &&
            !Fits(sectionHeader->sh_offset, sectionHeader->sh_size, copy.size())) {
            return Refused(std::string(kTruncated));
        }
        if ((sectionHeader->sh_type != SHT_PROGBITS && sectionHeader->sh_type != SHT_NOTE) ||
            sectionHeader->sh_size == 0) {
            continue;
        }
        const char* name = elf_strptr(elf.get(), names, sectionHeader->sh_name);
        // A section whose name cannot be read matches none of the names below, so it is passed
        // over without refusing the file.
        if (name == nullptr) {
            continue;
        }
        const std::string_view sectionName(name);
        if (sectionName == ".note.gnu.avr.deviceinfo") {
            // A note that cannot be understood leaves the device empty, and the chip check then
            // goes by architecture alone.
            firmware.target.device =
                DeviceFromNote(file.substr(sectionHeader->sh_offset, sectionHeader->sh_size));
            continue;
        }
        if (sectionName != ".eeprom" && sectionName != ".fuse" && sectionName != ".lock" &&
            sectionName != ".signature") {
            continue;
        }
        std::vector<std::uint8_t> bytes = Bytes(file, sectionHeader->sh_offset, sectionHeader->sh_size);
        if (sectionName == ".eeprom") {
            // Section addresses carry the EEPROM space's base, which is taken off: a section 0x10
            // past the base loads at 0x10. An address outside that space is loaded from 0.
            const std::uint32_t address =
                sectionHeader->sh_addr >= kElfEepromSpace && sectionHeader->sh_addr < kElfFuseSpace
                    ? sectionHeader->sh_addr - kElfEepromSpace
                    : 0;
            firmware.eeprom.push_back({address, std::move(bytes)});
        } else if (sectionName == ".fuse") {
            firmware.fuses = std::move(bytes);
        } else if (sectionName == ".lock") {
            // The first byte exists, because empty sections were skipped above.
            firmware.lock = bytes[0];
        } else if (bytes.size() >= 3) {
            // The section holds the signature's last byte first: 0F 95 1E in the file becomes 1E
            // 95 0F.
            firmware.signature = std::array<std::uint8_t, 3>{bytes[2], bytes[1], bytes[0]};
        }
    }
    // With the link bit masked off, 0x85 gives 5, the avr5 architecture.
    firmware.target.architecture = header->e_flags & kArchitectureMask;
    ElfRead read;
    read.fileRead = true;
    read.firmware = std::move(firmware);
    return read;
}

// The note is a 12-byte header, the 4-byte owner name "AVR" with its zero, and a description. The
// description holds six memory words, then an offset table that begins with its own size, then the
// strings. Any mismatch gives an empty name.
std::string DeviceFromNote(std::string_view note) {
    constexpr std::size_t kHeaderBytes = 12;       // name size, description size, type
    constexpr std::size_t kLayoutBytes = 6 * 4;    // Flash, RAM and EEPROM start and size
    constexpr std::size_t kOffsetTableMinimum = 8; // its own size and the device name's offset
    if (note.size() < kHeaderBytes || Word(note, 0) != 4 ||
        note.substr(kHeaderBytes, 4) != std::string_view("AVR\0", 4)) {
        return {};
    }
    const std::uint64_t descriptionSize = Word(note, 4);
    const std::size_t description = kHeaderBytes + 4;
    // The first subtraction cannot wrap: the owner name has matched by now, so the note has at
    // least 16 bytes. The lower bound makes sure that both words read below exist.
    if (descriptionSize > note.size() - description || descriptionSize < kLayoutBytes + kOffsetTableMinimum) {
        return {};
    }
    const std::string_view fields = note.substr(description, descriptionSize);
    const std::uint64_t tableSize = Word(fields, kLayoutBytes);
    const std::uint64_t nameOffset = Word(fields, kLayoutBytes + 4);
    // The name's offset counts from the end of the table: with a table of 8 bytes and an offset of
    // 1, the name starts at 24 + 8 + 1 = 33. The 64-bit sum cannot overflow, so the bounds check
    // below holds for any words in the file.
    const std::uint64_t name = kLayoutBytes + tableSize + nameOffset;
    if (tableSize < kOffsetTableMinimum || name >= fields.size()) {
        return {};
    }
    const std::string_view rest = fields.substr(name);
    const std::size_t end = rest.find('\0');
    // Without a terminating zero inside the description the name may be cut off, so it is not
    // used.
    if (end == std::string_view::npos || !IsDeviceName(rest.substr(0, end))) {
        return {};
    }
    return std::string(rest.substr(0, end));
}

ElfRead ReadElfFile(const std::string& path) {
    std::string file;
    bool tooLarge = false;
    const PiecesRead pieces = ReadFileInPieces(path, [&](std::string_view piece) {
        // The limit is tested before the piece is appended, so the buffer never grows past it.
        if (file.size() + piece.size() > kMaxElfBytes) {
            tooLarge = true;
            return false;
        }
        file.append(piece);
        return true;
    });
    if (tooLarge) {
        return Refused("файл слишком велик для прошивки");
    }
    if (pieces != PiecesRead::Complete) {
        return {};
    }
    ElfRead read = ReadElfBytes(file);
    // A file that ReadElfBytes refused gets its hash too, since all of it was read; one that was
    // too large or unreadable gets none.
    read.sha256 = Sha256Hex(file);
    return read;
}

std::string ElfRefusedLine(std::string_view path, std::string_view reason) {
    return "ELF-файл \"" + std::string(path) + "\" не загружен: " + std::string(reason);
}

LoadResult LoadElf(MemoryImage& image, const std::string& path, int capacity, ElfPart part,
                   report::OperatorLog& log) {
    // The extent is set before the file is read, so it changes even when the load then fails.
    SetExtent(image, capacity);
    LoadResult result;
    const ElfRead read = ReadElfFile(path);
    result.fileRead = read.fileRead;
    result.sha256 = read.sha256;
    if (!read.fileRead) {
        report::ReportLine(log, UnreadableFileLine(path));
        return result;
    }
    if (!read.firmware) {
        result.refusal = read.reason;
        report::ReportLine(log, ElfRefusedLine(path, read.reason));
        return result;
    }
    result.elfTarget = read.firmware->target;
    const std::vector<ElfBlock>& blocks =
        part == ElfPart::Flash ? read.firmware->flash : read.firmware->eeprom;
    for (const ElfBlock& block : blocks) {
        const std::size_t stored = image.putBytes(block.address, block.bytes);
        result.bytesStored += stored;
        // The whole block is recorded as the file's data, including bytes the image did not take.
        // The end is computed in 64 bits, so a block near the top of the 32-bit range does not
        // wrap.
        result.data.add(block.address, std::uint64_t{block.address} + block.bytes.size());
        if (stored < block.bytes.size() && !result.firstDroppedAddress) {
            // A block at 0x100 with only 10 bytes stored gives 0x10A. Later blocks do not replace
            // the first address found.
            result.firstDroppedAddress = std::uint64_t{block.address} + stored;
        }
    }
    // A file without the wanted part still counts as read and not refused; the operator only gets
    // a line saying so.
    if (blocks.empty()) {
        report::ReportLine(log, part == ElfPart::Flash ? "В ELF-файле нет данных для Flash"
                                                       : "В ELF-файле нет раздела .eeprom");
    }
    return result;
}

} // namespace strizh::images
