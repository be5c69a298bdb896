#include "link/Transactions.h"

#include "report/ReportBlocks.h"

namespace strizh::link {
namespace {

enum class FailureReport { TransferError, EnableHints };

void Report(AdapterLink& link, FailureReport report) {
    if (report == FailureReport::EnableHints) {
        report::ReportEnableFailure(link.log, link.advice);
    } else {
        link.log.append(report::kTransferErrorLine);
    }
}

// Makes up the data packets an earlier page load could not send, with filler, so that the adapter
// takes the next command as a command. Nothing to do after a clean page load.
void PayOwedPageData(AdapterLink& link) {
    for (int tries = 0; link.pageDataOwed > 0 && tries < 8 && !link.silent && !link.deviceGone; ++tries) {
        if (!SendPacket(link, packets::FlashPageFiller(), kTimeoutShort)) {
            link.log.append(report::kTransferErrorLine);
            continue;
        }
        --link.pageDataOwed;
        ReplyPacket reply{};
        if (!ReceiveReply(link, reply, kTimeoutShort)) {
            link.log.append(report::kTransferErrorLine);
        }
    }
}

struct Exchange {
    ReplyPacket reply{};
    bool ok = false;
};

// The common shape: write; on failure report and stop; otherwise read one reply and report a
// failed read.
Exchange Transact(AdapterLink& link, const CommandPacket& packet, int writeTimeoutMs, int readTimeoutMs,
                  FailureReport report = FailureReport::TransferError) {
    Exchange exchange;
    PayOwedPageData(link);
    if (link.silent) {
        return exchange;
    }
    if (!SendPacket(link, packet, writeTimeoutMs)) {
        Report(link, report);
        return exchange;
    }
    exchange.ok = ReceiveReply(link, exchange.reply, readTimeoutMs);
    if (!exchange.ok) {
        Report(link, report);
    }
    return exchange;
}

// The block reads read their reply whether or not the request went out.
BlockReply ReadBlock(AdapterLink& link, const CommandPacket& request) {
    BlockReply block;
    PayOwedPageData(link);
    if (link.silent) {
        return block;
    }
    const bool written = SendPacket(link, request, kTimeoutNormal);
    if (!written) {
        link.log.append(report::kTransferErrorLine);
        if (link.silent) {
            return block;
        }
    }
    const bool read = ReceiveReply(link, block.bytes, kTimeoutNormal);
    if (!read) {
        link.log.append(report::kTransferErrorLine);
    }
    block.received = written && read;
    if (!block.received) {
        block.bytes.fill(0);
    }
    return block;
}

ByteReply ReadByte(AdapterLink& link, const CommandPacket& request) {
    const Exchange exchange = Transact(link, request, kTimeoutShort, kTimeoutShort);
    return {exchange.reply[0], exchange.ok};
}

} // namespace

bool ProgrammingEnable(AdapterLink& link) {
    const Exchange exchange = Transact(link, packets::ProgrammingEnable(), kTimeoutNormal, kTimeoutNormal);
    return exchange.ok && exchange.reply[0] == 0x53;
}

bool LeaveProgramming(AdapterLink& link) {
    return Transact(link, packets::LeaveProgramming(), kTimeoutNormal, kTimeoutNormal).ok;
}

bool ResetTarget(AdapterLink& link) {
    return Transact(link, packets::ResetTarget(), kTimeoutNormal, kTimeoutNormal).ok;
}

bool SetIspClock(AdapterLink& link, std::uint8_t code) {
    const bool ok =
        Transact(link, packets::SetIspClock(code), kTimeoutNormal, kTimeoutNormal, FailureReport::EnableHints).ok;
    // A clock command that failed leaves the adapter's clock in doubt.
    link.ispClockCode = ok ? code : 0;
    return ok;
}

bool SetTargetClock(AdapterLink& link, std::uint8_t code) {
    return Transact(link, packets::SetTargetClock(code), kTimeoutNormal, kTimeoutNormal, FailureReport::EnableHints)
        .ok;
}

bool SetCoreMode(AdapterLink& link, chips::ChipFamily family) {
    return Transact(link, packets::SetCoreMode(family), kTimeoutShort, kTimeoutShort, FailureReport::EnableHints).ok;
}

BlockReply ReadFlashBlock(AdapterLink& link, std::uint8_t selector, std::uint16_t address) {
    return ReadBlock(link, packets::ReadFlashBlock(selector, address));
}

BlockReply ReadEepromBlock(AdapterLink& link, std::uint16_t address) {
    return ReadBlock(link, packets::ReadEepromBlock(address));
}

ByteReply ReadLowConfigByte(AdapterLink& link) { return ReadByte(link, packets::ReadLowConfigByte()); }
ByteReply ReadHighConfigByte(AdapterLink& link) { return ReadByte(link, packets::ReadHighConfigByte()); }
ByteReply ReadExtendedConfigByte(AdapterLink& link) { return ReadByte(link, packets::ReadExtendedConfigByte()); }
ByteReply ReadLockBits(AdapterLink& link) { return ReadByte(link, packets::ReadLockBits()); }

SignatureReply ReadSignature(AdapterLink& link) {
    const Exchange exchange = Transact(link, packets::ReadSignature(), kTimeoutShort, kTimeoutShort);
    return {{exchange.reply[0], exchange.reply[1], exchange.reply[2]}, exchange.ok};
}

PageLoad LoadFlashPage(AdapterLink& link, std::uint8_t pageLoadCode, std::span<const std::uint8_t> pageBytes) {
    PageLoad load;
    // Writes one packet and reads its reply; a failed write skips its reply read.
    auto exchange = [&](const CommandPacket& packet) {
        if (link.silent) {
            load.allTransfers = false;
            return false;
        }
        if (!SendPacket(link, packet, kTimeoutShort)) {
            link.log.append(report::kTransferErrorLine);
            load.allTransfers = false;
            return false;
        }
        ReplyPacket reply{};
        if (!ReceiveReply(link, reply, kTimeoutShort)) {
            link.log.append(report::kTransferErrorLine);
            load.allTransfers = false;
        }
        return true;
    };
    PayOwedPageData(link);
    const bool headerSent = exchange(packets::LoadFlashPageHeader(pageLoadCode));
    const bool headerAnswered = headerSent && load.allTransfers;
    load.loaded = headerAnswered;
    if (!headerSent) {
        // The adapter never took the header: it would run the page's data packets as commands.
        return load;
    }
    // After a header whose reply went missing the adapter still counts on its data packets, but
    // the page will not be written: it gets harmless filler instead of data that might be read as
    // commands, should the header not have been taken after all. A data packet that did not go
    // out is made up with filler too, so the adapter is never left waiting for data.
    const int dataPackets = packets::FlashPageDataPackets(pageLoadCode);
    int owed = 0;
    for (int i = 0; i < dataPackets; ++i) {
        const std::size_t offset = static_cast<std::size_t>(i) * kPacketBytes;
        const std::span<const std::uint8_t> chunk =
            offset < pageBytes.size() ? pageBytes.subspan(offset) : std::span<const std::uint8_t>{};
        if (!exchange(headerAnswered ? packets::FlashPageData(chunk) : packets::FlashPageFiller())) {
            ++owed;
            load.loaded = false;
        }
    }
    link.pageDataOwed = link.deviceGone ? 0 : owed; // an adapter that comes back starts afresh
    PayOwedPageData(link);
    return load;
}

bool WriteFlashPage(AdapterLink& link, std::uint16_t pageNumber) {
    return Transact(link, packets::WriteFlashPage(pageNumber), kTimeoutPageWrite, kTimeoutPageWrite).ok;
}

bool WriteEepromByte(AdapterLink& link, std::uint16_t address, std::uint8_t value) {
    return Transact(link, packets::WriteEepromByte(address, value), kTimeoutShort, kTimeoutShort).ok;
}

bool WriteEepromPage(AdapterLink& link, std::uint16_t address,
                     std::span<const std::uint8_t, packets::kEepromPageBytes> data) {
    return Transact(link, packets::WriteEepromPage(address, data), kTimeoutShort, kTimeoutShort).ok;
}

bool WriteLowConfigByte(AdapterLink& link, std::uint8_t value) {
    return Transact(link, packets::WriteLowConfigByte(value), kTimeoutShort, kTimeoutShort).ok;
}

bool WriteHighConfigByte(AdapterLink& link, std::uint8_t value) {
    return Transact(link, packets::WriteHighConfigByte(value), kTimeoutShort, kTimeoutShort).ok;
}

bool WriteExtendedConfigByte(AdapterLink& link, std::uint8_t value) {
    return Transact(link, packets::WriteExtendedConfigByte(value), kTimeoutShort, kTimeoutShort).ok;
}

bool WriteLockBits(AdapterLink& link, std::uint8_t value) {
    return Transact(link, packets::WriteLockBits(value), kTimeoutShort, kTimeoutShort).ok;
}

bool ChipErase(AdapterLink& link, std::uint8_t chipCode) {
    return Transact(link, packets::ChipErase(chipCode), kTimeoutNormal, kTimeoutNormal).ok;
}

bool ExtendedErase(AdapterLink& link, packets::ExtendedEraseForm form, std::uint8_t chipCode) {
    return Transact(link, packets::ExtendedErase(form, chipCode), kTimeoutNormal, kTimeoutExtendedEraseReply).ok;
}

BlockReply ReadUserArray(AdapterLink& link) {
    const Exchange exchange = Transact(link, packets::ReadUserArray(), kTimeoutNormal, kTimeoutNormal);
    return {exchange.reply, exchange.ok};
}

bool WriteUserArrayHalf(AdapterLink& link, std::uint8_t half,
                        std::span<const std::uint8_t, packets::kUserArrayHalfBytes> data) {
    return Transact(link, packets::WriteUserArrayHalf(half, data), kTimeoutShort, kTimeoutShort).ok;
}

} // namespace strizh::link
