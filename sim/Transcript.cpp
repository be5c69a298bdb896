/*
 * Turns recorded bus calls into one-line text and builds the expected bulk steps that tests
 * compare with them. Both Describe() forms share CallName(), Hex() and BytesText(), so a transfer
 * reads alike in either, apart from the device number and a thrown error. The stream operators
 * only pass that text on.
 */
#include "sim/Transcript.h"

#include <cstdio>

namespace strizh::sim {
namespace {

std::string Hex(int value, int digits) {
    char text[16];
    // The width is a minimum: 2 with two digits gives "02", while a larger value is not cut. A
    // negative value prints as its unsigned pattern.
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string BytesText(const std::vector<std::uint8_t>& bytes) {
    std::size_t used = bytes.size();
    // Only the zero tail goes: AC 53 00 01 00 00 prints as " AC 53 00 01", and an all-zero packet
    // prints nothing. Packets that differ only in the length of that tail look the same in the
    // text, though == still tells them apart.
    while (used > 0 && bytes[used - 1] == 0) {
        --used;
    }
    std::string text;
    for (std::size_t i = 0; i < used; ++i) {
        text += ' ' + Hex(bytes[i], 2);
    }
    return text;
}

} // namespace

BulkStep Write(const link::CommandPacket& packet, int timeoutMs, int result) {
    return {UsbCall::BulkWrite, link::kEndpointOut, {packet.begin(), packet.end()}, timeoutMs, result};
}

BulkStep Read(int timeoutMs, int result) {
    return {UsbCall::BulkRead, link::kEndpointIn, {}, timeoutMs, result};
}

const char* CallName(UsbCall call) {
    switch (call) {
    case UsbCall::Init:
        return "init";
    case UsbCall::FindBusses:
        return "findBusses";
    case UsbCall::FindDevices:
        return "findDevices";
    case UsbCall::SetDebug:
        return "setDebug";
    case UsbCall::GetBusses:
        return "getBusses";
    case UsbCall::Open:
        return "open";
    case UsbCall::SetConfiguration:
        return "setConfiguration";
    case UsbCall::ClaimInterface:
        return "claimInterface";
    case UsbCall::Close:
        return "close";
    case UsbCall::BulkWrite:
        return "write";
    case UsbCall::BulkRead:
        return "read";
    case UsbCall::GetStringSimple:
        return "getStringSimple";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

std::string Describe(const BulkStep& step) {
    // The name must become a std::string first, as adding a char to a const char* would move the
    // pointer.
    return std::string(CallName(step.call)) + ' ' + Hex(step.endpoint, 2) +
           " t=" + std::to_string(step.timeoutMs) + BytesText(step.bytes) + " = " +
           std::to_string(step.result);
}

std::string Describe(const TranscriptEntry& entry) {
    std::string text = CallName(entry.call);
    if (entry.device != 0) {
        text += " dev" + std::to_string(entry.device);
    }
    if (entry.call == UsbCall::BulkWrite || entry.call == UsbCall::BulkRead) {
        text +=
            ' ' + Hex(entry.endpoint, 2) + " t=" + std::to_string(entry.timeoutMs) + BytesText(entry.bytes);
    } else if (entry.call == UsbCall::SetConfiguration || entry.call == UsbCall::ClaimInterface ||
               entry.call == UsbCall::SetDebug) {
        text += ' ' + std::to_string(entry.value);
    } else if (entry.call == UsbCall::GetStringSimple) {
        text += ' ' + std::to_string(entry.value) + " \"" + std::string(entry.bytes.begin(), entry.bytes.end()) + '"';
    }
    // A call that threw has no return value to show, so its stored result is left out.
    return text + (entry.threw ? " threw" : " = " + std::to_string(entry.result));
}

std::ostream& operator<<(std::ostream& out, UsbCall call) {
    return out << CallName(call);
}
std::ostream& operator<<(std::ostream& out, const BulkStep& step) {
    return out << Describe(step);
}
std::ostream& operator<<(std::ostream& out, const TranscriptEntry& entry) {
    return out << Describe(entry);
}

} // namespace strizh::sim
