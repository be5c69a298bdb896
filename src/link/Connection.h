#pragma once

#include "link/AdapterLink.h"
#include "link/AdapterList.h"
#include "report/Prompt.h"

namespace strizh::link {

enum class ConnectOutcome {
    NotFound,             // no adapter on the bus, or its open failed
    Connected,            // opened, configured and claimed
    ConfigurationRefused, // connected stays true, the handle is closed
    ClaimRefused,         // connected stays true, the handle is closed
    LibraryError,         // the USB library raised an error during the attempt
};

// Pictures of ImageList1 shown as the glyph of the connect button.
inline constexpr int kGlyphNotConnected = 0;
inline constexpr int kGlyphConnected = 1;

struct ConnectResult {
    ConnectOutcome outcome = ConnectOutcome::NotFound;
    // The glyph to show, or -1 when the attempt did not get as far as setting it.
    int glyphPicture = -1;
};

inline constexpr const char* kNotConnectedMessage = "Программатор не подключен";

// Scans the buses in list order and opens the first 03EB:2050 device; the search ends at the
// first match even when its open fails.
usb_dev_handle* FindAdapter(UsbApi& usb);

// Looks in the lists of the last scan for the adapter with that identity and opens it; null when it
// is not there or its open fails.
usb_dev_handle* FindAdapter(UsbApi& usb, std::string_view identity);

// The whole connection attempt, on the first adapter found or, when the link names one, on the
// adapter with the link's identity. From the button it clears the log and closes the old handle
// first.
ConnectResult ConnectAdapter(AdapterLink& link, report::Prompt& prompt, bool fromButton);

// The same attempt on an adapter of a list already made, without scanning the buses again: a
// gang run scans once, then connects each of its adapters. The link takes the adapter's identity.
ConnectResult ConnectListedAdapter(AdapterLink& link, report::Prompt& prompt, const ListedAdapter& adapter);

// The defaults sent after every successful attempt: CLK 0xB1, ISP 0xA5, then the AVR core mode.
void SendStartupSettings(AdapterLink& link);

// Closes the link at shutdown; nothing is logged.
void DisconnectAdapter(AdapterLink& link);

} // namespace strizh::link
