/*
 * Searches for the fastest ISP clock at which a chip still reads back the same data as at a
 * slower, proven one. Items are numbered from fastest to slowest, so a lower index is a faster
 * clock. The search first finds a reference clock, decodes the chip's clock setting from the low
 * configuration byte read there, and may change the CLK output to suit it. It then steps to faster
 * items until one fails or passes the limit for that setting. A separate quick check tests a
 * finished result on a further chip with fewer reads.
 */
#include "operations/IspClockSearch.h"

#include "chips/ConfigTables.h"
#include "link/ClockCodes.h"
#include "link/Packets.h"
#include "link/Transactions.h"
#include "operations/OperationScope.h"

#include <array>

namespace strizh::operations {
namespace {

constexpr int kSlowestIsp = static_cast<int>(link::kIspClockItems.size()) - 1;
constexpr int kFastestIsp = 0;
constexpr int kClk4MHz = 0; // CLK list items
constexpr int kClk32kHz = 5;
constexpr double kRcSpread = 0.03; // a calibrated RC oscillator runs within ±3 % of nominal
constexpr int kRoundsPerClock = 2;
constexpr int kFullFlashReplies = 8;
constexpr int kShortFlashReplies = 2;

// What one round of reads gave.
struct Sample {
    bool answered = false;
    // Starts true and is ANDed with each reply, so one lost reply makes it false for the whole
    // round.
    bool received = true; // every reply arrived
    std::vector<std::uint8_t> bytes;

    // The flags take part in the comparison. A reference has received set, so a round with a lost
    // reply cannot equal it even if the bytes happen to agree.
    bool operator==(const Sample&) const = default;
};

// The Flash replies of a round: (selector, address) pairs spread over the memory.
std::vector<std::pair<std::uint8_t, std::uint16_t>> FlashReplies(const chips::ChipModel& chip, int replies) {
    constexpr int kWordsPerReply = link::kPacketBytes;
    // Outside the 8051-compatible chips, low and high bytes are fetched by separate selectors at
    // one address, so a block there is two replies long.
    const int blockBytes = chip.isMcs51() ? link::kPacketBytes : 2 * link::kPacketBytes;
    const int blocks = chip.flashBytes / blockBytes;
    const int perBlock = chip.isMcs51() ? 1 : 2;
    const int spots = replies / perBlock;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> list;
    for (int s = 0; s < spots; ++s) {
        // Spreads the spots evenly from the first block to the last: 4 spots over 128 blocks give
        // blocks 0, 42, 84 and 127. A single spot is handled apart because spots - 1 would be a
        // division by zero.
        const int block = spots == 1 ? 0 : s * (blocks - 1) / (spots - 1);
        const auto address = static_cast<std::uint16_t>(block * kWordsPerReply);
        list.emplace_back(link::packets::kFlashLowBytes, address);
        if (perBlock == 2) {
            list.emplace_back(link::packets::kFlashHighBytes, address);
        }
    }
    return list;
}

// Makes one complete programming session: enable, identification and configuration reads, Flash
// samples, leave. The order of the bytes is fixed, and other code relies on it: three signatures
// fill positions 0 to 8 and the low configuration byte is at 9.
Sample ReadRound(link::AdapterLink& link, const chips::ChipModel& chip, int flashReplies) {
    Sample sample;
    sample.answered = link::ProgrammingEnable(link);
    if (!sample.answered) {
        link::LeaveProgramming(link);
        return sample;
    }
    auto take = [&sample](auto reply) {
        sample.received = sample.received && reply.received;
        // The reply type decides at compile time: a reply with a single value adds one byte, any
        // other adds its whole byte array.
        if constexpr (requires { reply.value; }) {
            sample.bytes.push_back(reply.value);
        } else {
            sample.bytes.insert(sample.bytes.end(), reply.bytes.begin(), reply.bytes.end());
        }
    };
    for (int i = 0; i < 3; ++i) {
        take(link::ReadSignature(link));
    }
    take(link::ReadLowConfigByte(link));
    if (!chip.isMcs51()) {
        take(link::ReadHighConfigByte(link));
        if (chip.hasExtendedConfigByte()) {
            take(link::ReadExtendedConfigByte(link));
        }
    }
    for (const auto& [selector, address] : FlashReplies(chip, flashReplies)) {
        take(link::ReadFlashBlock(link, selector, address));
        if (link.silent) {
            break;
        }
    }
    link::LeaveProgramming(link);
    return sample;
}

// Signature three times in a round: a chip that reads the same three times is likely listening.
bool SignaturesAgree(const Sample& sample) {
    // The size test keeps the comparisons inside the vector; bytes 0 to 2 are then matched with 3
    // to 5 and with 6 to 8.
    return sample.bytes.size() >= 9 &&
           std::equal(sample.bytes.begin(), sample.bytes.begin() + 3, sample.bytes.begin() + 3) &&
           std::equal(sample.bytes.begin(), sample.bytes.begin() + 3, sample.bytes.begin() + 6);
}

// One object serves one search, since results and trials pile up in it. It keeps references to the
// link, chip and options, which must outlive it.
class Search {
  public:
    Search(link::AdapterLink& link, const chips::ChipModel& chip, const IspSearchOptions& options)
        : link_(link), chip_(chip), options_(options), failures_(link) {
        result_.targetIndex = options.start.targetIndex;
    }

    IspSearchResult run() {
        if (!findReference(options_.start.ispIndex) && options_.mayChangeClk &&
            result_.targetIndex != kClk4MHz && !link_.silent) {
            // A chip on XTAL1 may need a faster CLK than the one running to answer at all.
            setTarget(kClk4MHz);
            findReference(options_.start.ispIndex);
        }
        // Tests the stored reference and not a return value, since either of the two attempts
        // above may have set it.
        if (!reference_) {
            return finish(IspSearchOutcome::NoAnswer, options_.start.ispIndex);
        }
        result_.setting = ClockSettingOf(chip_, result_.lowByte.value_or(0xFF));
        if (options_.mayChangeClk && result_.setting.source != ClockSetting::Source::InternalRc) {
            const int wanted =
                result_.setting.source == ClockSetting::Source::LowFrequencyCrystal ? kClk32kHz : kClk4MHz;
            // A reference taken under another CLK proves nothing about the new one, so after a
            // change it is searched for again from the starting item.
            if (wanted != result_.targetIndex) {
                setTarget(wanted);
                if (!findReference(options_.start.ispIndex)) {
                    return finish(IspSearchOutcome::NoAnswer, options_.start.ispIndex);
                }
            }
        }
        const int ceiling = ceilingIndex();
        if (result_.referenceIndex < ceiling) {
            // The reference itself is faster than the setting allows: start again below it.
            if (!findReference(ceiling)) {
                return finish(IspSearchOutcome::NoAnswer, options_.start.ispIndex);
            }
        }
        int chosen = result_.referenceIndex;
        // Moves one item at a time and stops at the first failure, so chosen is the last item that
        // agreed. With reference 4 and ceiling 2, items 3 and 2 are tried, and item 1 is only
        // recorded as above the setting. If item 0 agrees, the loop runs out with no failure
        // recorded.
        for (int candidate = chosen - 1; candidate >= kFastestIsp; --candidate) {
            if (candidate < ceiling) {
                fail(candidate, ClockVerdict::AboveSetting);
                break;
            }
            const ClockVerdict verdict = tryCandidate(candidate);
            // Silence is tested before the verdict, as a candidate that failed because the adapter
            // stopped answering says nothing about that clock.
            if (link_.silent) {
                return finish(IspSearchOutcome::AdapterSilent, chosen);
            }
            if (verdict != ClockVerdict::Agreed) {
                fail(candidate, verdict);
                break;
            }
            chosen = candidate;
        }
        return finish(IspSearchOutcome::Found, chosen);
    }

  private:
    void setTarget(int index) {
        (void)link::SetTargetClock(link_, link::TargetClockCode(index));
        result_.targetIndex = index;
        result_.targetChanged = true;
    }

    void setIsp(int index) {
        // Skips the transfer when the item is already running, as when a search ends on the clock
        // tried last.
        if (index != ispRunning_) {
            (void)link::SetIspClock(link_, link::IspClockCode(index));
            ispRunning_ = index;
        }
    }

    Sample round(int flashReplies) {
        ++result_.rounds;
        // Adds to the newest trial, so callers must push a trial before their first round.
        ++result_.trials.back().rounds;
        return ReadRound(link_, chip_, flashReplies);
    }

    // The first item from `from` down to 5 кГц whose two rounds agree becomes the reference.
    bool findReference(int from) {
        // Cleared first so that a failed search leaves no reference from an earlier CLK for
        // tryCandidate or run to use.
        reference_.reset();
        for (int index = from; index <= kSlowestIsp && !link_.silent; ++index) {
            setIsp(index);
            // Agreed is provisional here; the failing branches below overwrite it.
            result_.trials.push_back({index, result_.targetIndex, ClockVerdict::Agreed, 0});
            const Sample first = round(kFullFlashReplies);
            if (!first.answered) {
                result_.trials.back().verdict = ClockVerdict::NoAnswer;
                continue;
            }
            const Sample second = round(kFullFlashReplies);
            // Both rounds must be complete and equal, and the signature must repeat within the
            // round. Equal rounds alone would also accept data whose three signature reads
            // disagree.
            if (!first.received || !second.received || first != second || !SignaturesAgree(first)) {
                result_.trials.back().verdict = ClockVerdict::Differed;
                continue;
            }
            reference_ = first;
            result_.referenceIndex = index;
            // Position 9 is the low configuration byte, right after the nine signature bytes.
            result_.lowByte = first.bytes[9];
            return true;
        }
        return false;
    }

    ClockVerdict tryCandidate(int index) {
        setIsp(index);
        result_.trials.push_back({index, result_.targetIndex, ClockVerdict::Agreed, 0});
        ClockVerdict verdict = ClockVerdict::Agreed;
        // The first bad round ends the loop, so a failing clock may cost one round and an accepted
        // one always takes two.
        for (int r = 0; r < kRoundsPerClock && verdict == ClockVerdict::Agreed; ++r) {
            const Sample sample = round(kFullFlashReplies);
            if (!sample.answered) {
                verdict = ClockVerdict::NoAnswer;
            } else if (sample != *reference_) {
                verdict = ClockVerdict::Differed;
            }
        }
        result_.trials.back().verdict = verdict;
        return verdict;
    }

    void fail(int index, ClockVerdict verdict) {
        result_.fasterIndex = index;
        result_.fasterVerdict = verdict;
        // A candidate above the setting was never run, so its trial is added here with 0 rounds;
        // for the other verdicts tryCandidate has already added one.
        if (verdict == ClockVerdict::AboveSetting) {
            result_.trials.push_back({index, result_.targetIndex, verdict, 0});
        }
    }

    // The fastest item the clock setting allows, for its slowest frequency (see above); any item
    // on a crystal or clock of unknown frequency (only the reads tell).
    [[nodiscard]] int ceilingIndex() const {
        const std::optional<double>& board = options_.boardClockHz;
        double slowestHz = 0;
        switch (result_.setting.source) {
        case ClockSetting::Source::InternalRc:
            // Uses the low edge of the spread, because the limit must hold for the slowest chip: a
            // nominal 1 MHz counts as 970 kHz.
            slowestHz = result_.setting.rcHz * (1 - kRcSpread);
            break;
        case ClockSetting::Source::ExternalRc:
            // A known board frequency is preferred; without one the slowest value decoded from the
            // setting is used.
            slowestHz = board ? *board : result_.setting.rcHz;
            break;
        case ClockSetting::Source::LowFrequencyCrystal:
            slowestHz = board ? *board : kWatchCrystalHz;
            break;
        case ClockSetting::Source::Xtal1:
            if (!board) {
                return kFastestIsp;
            }
            slowestHz = *board;
            break;
        }
        const int fastest = FastestIspIndexFor(chip_.family, slowestHz);
        // A negative index means that no item suits this frequency, and the slowest one is then
        // the limit.
        return fastest < 0 ? kSlowestIsp : fastest;
    }

    // Every end of the search passes through here. The requested ISP item is set only while the
    // adapter answers, and silence replaces whatever outcome the caller gave.
    IspSearchResult finish(IspSearchOutcome outcome, int ispIndex) {
        if (!link_.silent) {
            setIsp(ispIndex);
        }
        result_.outcome = link_.silent ? IspSearchOutcome::AdapterSilent : outcome;
        result_.ispIndex = ispIndex;
        result_.failedTransfers = failures_.count();
        return result_;
    }

    link::AdapterLink& link_;
    const chips::ChipModel& chip_;
    const IspSearchOptions& options_;
    TransferFailures failures_;
    IspSearchResult result_;
    std::optional<Sample> reference_;
    int ispRunning_ = -1; // not known: the first item is always sent
};

} // namespace

ClockSetting ClockSettingOf(const chips::ChipModel& chip, std::uint8_t lowByte) {
    ClockSetting setting;
    if (chip.isMcs51()) {
        return setting;
    }
    // Only the low four bits select the clock source; the upper bits are ignored.
    const auto select = static_cast<std::uint8_t>(lowByte & 0x0F);
    setting.text =
        chips::ClockSources()[static_cast<std::size_t>(chips::ClockSourceItemForSelect(select))].text;
    if (select >= 1 && select <= 4) {
        setting.source = ClockSetting::Source::InternalRc;
        // Each step doubles the frequency: select 1 gives 1 MHz, and select 4 gives 1,000,000 <<
        // 3, which is 8 MHz.
        setting.rcHz = 1'000'000U << (select - 1);
    } else if (select >= 5 && select <= 8) {
        setting.source = ClockSetting::Source::ExternalRc;
        setting.rcHz = static_cast<std::uint32_t>(ExternalRcSlowestHz(select));
    } else if (select == 0x9) {
        setting.source = ClockSetting::Source::LowFrequencyCrystal;
    }
    // Select values 0 and 0xA to 0xF match no branch and keep the default source.
    return setting;
}

IspSearchResult SearchIspClock(link::AdapterLink& link, const chips::ChipModel& chip,
                               const IspSearchOptions& options) {
    // Nothing is sent without a connection; the starting items are handed back so that the
    // caller's settings stay as they were.
    if (!link.connected) {
        IspSearchResult result;
        result.outcome = IspSearchOutcome::NotConnected;
        result.ispIndex = options.start.ispIndex;
        result.targetIndex = options.start.targetIndex;
        return result;
    }
    return Search(link, chip, options).run();
}

// Takes one short round at the reference clock and one at the chosen clock, and accepts only if
// they are identical. False means the earlier result cannot be reused for this chip.
bool CheckIspClock(link::AdapterLink& link, const chips::ChipModel& chip, const IspSearchResult& found) {
    if (!link.connected || !found.found()) {
        return false;
    }
    const TransferFailures failures(link);
    (void)link::SetIspClock(link, link::IspClockCode(found.referenceIndex));
    const Sample reference = ReadRound(link, chip, kShortFlashReplies);
    (void)link::SetIspClock(link, link::IspClockCode(found.ispIndex));
    // Judged only after the chosen clock has been requested, so a rejected chip does not leave the
    // slower reference clock selected.
    if (!reference.answered || !reference.received || !SignaturesAgree(reference) || link.silent) {
        return false;
    }
    // Another clock setting than the first chip's: its own search decides.
    const ClockSetting setting = ClockSettingOf(chip, reference.bytes[9]);
    if (setting.source != found.setting.source || setting.rcHz != found.setting.rcHz) {
        return false;
    }
    // Must ask for the same number of Flash replies as the reference round, or the byte lists
    // would differ in length and never match.
    const Sample chosen = ReadRound(link, chip, kShortFlashReplies);
    // The failure count also takes in transfers outside the two samples, which equality alone
    // would miss.
    return chosen == reference && failures.count() == 0;
}

} // namespace strizh::operations
