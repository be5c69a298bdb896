#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "chips/ConfigEditor.h"
#include "link/AdapterLink.h"
#include "operations/OperationResult.h"

// Read, compare and write of the configuration bytes the chip's layout has: low and high, plus
// extended, or the single byte of an 8051-compatible chip. They report into link.log.
namespace strizh::operations {

// Reads the bytes and decodes them onto the editor's controls; each field shows its byte with two
// digits. A refused enable shows and decodes 0xFF for every byte. A byte whose reply never
// arrived is not decoded and its controls and field keep their state; the log then keeps the
// transfer error line instead of the completion line. bytesRead counts the bytes that arrived.
OperationResult ReadConfigBytes(link::AdapterLink& link, const chips::ChipModel& chip,
                                chips::ConfigEditorState& editor);

// Reads the bytes and compares them with the controls (never the fields). A byte that never
// arrived cannot match.
OperationResult CompareConfigBytes(link::AdapterLink& link, const chips::ChipModel& chip,
                                   const chips::ConfigControls& controls);

// Asked inside a configuration write's session, once programming is enabled and before any byte is
// written: it may read from the chip and report; false ends the write there, with nothing written.
class ConfigWriteGate {
  public:
    virtual ~ConfigWriteGate() = default;
    [[nodiscard]] virtual bool proceed(link::AdapterLink& link, const chips::ChipModel& chip,
                                       const chips::ConfigBytes& bytes) = 0;
};

// Writes the bytes (encodeConfigBytes) of the chip's layout. The write does not read them back.
// When a byte's write transfer failed, the log keeps the transfer error line instead of the
// completion line. A gate that stops the write leaves status Stopped; programming is left.
OperationResult WriteConfigBytes(link::AdapterLink& link, const chips::ChipModel& chip,
                                 const chips::ConfigBytes& bytes, ConfigWriteGate* gate = nullptr);

// The write button: encodes the controls, writes, and with automatic verify on runs the compare
// after a write whose enable was accepted. `verify`, `matched` and `failedTransfers` then include
// the compare.
OperationResult WriteConfig(link::AdapterLink& link, const chips::ChipModel& chip,
                            const chips::ConfigControls& controls, bool autoVerify,
                            ConfigWriteGate* gate = nullptr);

} // namespace strizh::operations
