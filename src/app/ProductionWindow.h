#pragma once

#include "app/ProductionBoard.h"
#include "app/ProductionEventQueue.h"
#include "app/ProductionStation.h"
#include "app/StationReport.h"
#include "app/StationWindowOptions.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMessageBox;
class QLayout;
class QPushButton;

namespace strizh::app {

class ChipSounds;
class ProductionTile;

// The operator's window of a production station: one tile per adapter, the station's counters and
// the database's state, and one button that stops the station; once stopped, a second writes the
// shift report of the run. The job cannot be changed here.
// Showing the window starts the station's run on a worker thread; the line's events cross to the
// window's thread before they touch a widget. A stop, or a close request, lets the chips in hand
// finish; a close request closes the window once the run has returned.
class ProductionWindow final : public QWidget {
    Q_OBJECT
  public:
    // `now` is the window's clock (the time of each chip, chips per hour); it must be callable from
    // any thread.
    explicit ProductionWindow(StationEngine& engine, StationNow now = SteadyNow(), QWidget* parent = nullptr);
    // A run still going is asked to stop and waited for.
    ~ProductionWindow() override;

    // The run's exit code, once it has returned.
    [[nodiscard]] std::optional<int> exitCode() const { return board_.exitCode(); }

    static StationNow SteadyNow();

    // Where each chip's verdict is sounded; none (the default): silence. Outlives the window.
    void setSounds(ChipSounds* sounds) { sounds_ = sounds; }
    // F11 does the same.
    void toggleFullScreen();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    enum class RunState { NotStarted, Running, Stopping, Ended };

    QHBoxLayout* buildCounters();
    QLayout* buildTiles(const std::vector<std::string>& adapters);
    void buildFooter(QHBoxLayout& top);
    void startRun();
    Q_INVOKABLE void takeEvents();
    void endRun();
    void showRefusal();
    void buttonClicked();
    void askToStop();
    void writeReport();
    void reportWritten(const StationReportOutcome& outcome);
    void showCounters();
    void fitCounters();
    // What the station line says once the run has ended: stopped, or the lot finished.
    [[nodiscard]] QString endText() const;

    StationEngine& engine_;
    StationNow now_;
    StationEventQueue queue_;
    std::vector<std::unique_ptr<QueuedLineEvents>> sinks_; // one per adapter, and one for any other index
    StationBoard board_;
    std::vector<ProductionTile*> tiles_;
    QLabel* passed_;
    QLabel* failed_;
    QLabel* failures_; // the failed chips by what failed them
    QLabel* yield_;
    QLabel* rate_;
    QLabel* job_;         // the job's name and identity
    QLabel* lot_;         // "N из M"; hidden without a lot
    QLabel* lotCaption_;  // its caption
    QLabel* database_;
    QLabel* status_;
    QPushButton* button_;
    QPushButton* reportButton_; // once the line has stopped
    QLabel* report_;            // where the report went, or why it did not
    QTimer rateTimer_;
    ChipSounds* sounds_ = nullptr;
    QPointer<QMessageBox> refusalBox_; // without a parent: the window is hidden behind it
    RunState state_ = RunState::NotStarted;
    bool closeWhenEnded_ = false;
    std::thread worker_;
    // Writes the shift report: reading a database that does not answer takes up to its time-out,
    // and the window goes on painting meanwhile.
    std::thread reportWorker_;
    bool reportWriting_ = false;
};

// Shows the production window over `engine` (full screen, with its tones, as `choices` say) and runs
// the application's event loop until the window closes; returns the run's exit code. A
// QApplication must exist.
int RunProductionWindow(StationEngine& engine, const StationWindowChoices& choices = {});

} // namespace strizh::app
