#pragma once

#include "app/Hex.h"
#include "app/Hex2.h"
#include "app/USB_LPT.h"

namespace strizh::app {

// The program's three windows, built in their order: the main window (with the start-up
// connection), then the Flash and the EEPROM image windows, both hidden.
struct ProgramWindows {
    // `adapter`: the identity of the adapter the window uses; empty: the first adapter found.
    explicit ProgramWindows(link::UsbApi& usb, OperatorDialogs* dialogs = nullptr,
                            const std::string& adapter = {})
        : form1(usb, dialogs, nullptr, adapter), form2(form1.flashImage(), form1),
          form3(form1.eepromImage(), form1) {
        form1.setImageWindows(&form2, &form3);
    }

    TForm1 form1;
    TForm2 form2;
    TForm3 form3;
};

} // namespace strizh::app
