#include "app/ProductionWindow.h"

#include "app/ChipSounds.h"
#include "app/ProductionTexts.h"
#include "app/ProductionTile.h"
#include "app/QtText.h"
#include "app/StationReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace strizh::app {

namespace {

const QString kStop = QStringLiteral("Остановить");
const QString kStopping = QStringLiteral("Останавливается…");
const QString kClose = QStringLiteral("Закрыть");
const QString kReport = QStringLiteral("Отчёт за смену");

void SetTextColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

// A station counter: a small caption over a large figure; returns the figure (and, when asked, the
// caption).
QLabel* AddCounter(QHBoxLayout& row, const QString& caption, const QString& objectName,
                   QLabel** captionLabel = nullptr) {
    auto* box = new QVBoxLayout;
    auto* title = new QLabel(caption);
    if (captionLabel != nullptr) {
        *captionLabel = title;
    }
    QFont small = title->font();
    small.setPixelSize(15);
    title->setFont(small);
    SetTextColour(*title, QColor(0x55, 0x55, 0x55));
    auto* figure = new QLabel;
    figure->setObjectName(objectName);
    QFont big = figure->font();
    big.setPixelSize(30);
    big.setBold(true);
    figure->setFont(big);
    box->addWidget(title);
    box->addWidget(figure);
    row.addLayout(box);
    row.addSpacing(14);
    return figure;
}

// Narrower than this, the station's figures are set smaller.
constexpr int kWideWindow = 1100;

int GridColumns(std::size_t tiles) {
    return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(tiles)))));
}

} // namespace

StationNow ProductionWindow::SteadyNow() {
    return [] { return StationClock::now(); };
}

ProductionWindow::ProductionWindow(StationEngine& engine, StationNow now, QWidget* parent)
    : QWidget(parent), engine_(engine), now_(std::move(now)), queue_([this] {
          // By name: the call is made inside Qt, which ThreadSanitizer does not watch; a functor's slot
          // object would be shared through Qt's reference count, which it does not see either.
          QMetaObject::invokeMethod(this, "takeEvents", Qt::QueuedConnection);
      }),
      board_(0, now_()) {
    setWindowTitle(QStringLiteral("СТРИЖ — производство: ") + ToQString(engine_.jobName()));
    const std::vector<std::string> adapters = engine_.adapters();
    for (std::size_t i = 0; i <= adapters.size(); ++i) {
        sinks_.push_back(std::make_unique<QueuedLineEvents>(i, queue_, now_));
    }
    auto* layout = new QVBoxLayout(this);
    // The window takes the screen's size; its figures fit themselves to it (fitCounters).
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);
    // The job and its identity, large enough to hold against the paper traveller.
    job_ = new QLabel(JobLineText(engine_.jobName(), engine_.jobIdentity()));
    job_->setObjectName(QStringLiteral("job"));
    job_->setWordWrap(true);
    QFont jobFont = job_->font();
    jobFont.setPixelSize(20);
    jobFont.setBold(true);
    job_->setFont(jobFont);
    job_->setTextInteractionFlags(Qt::NoTextInteraction);
    // The counters and the button on top, the station's lines under them, then the tiles, which
    // take whatever room is left.
    QHBoxLayout* top = buildCounters();
    buildFooter(*top);
    layout->addLayout(top);
    layout->addWidget(status_);
    layout->addWidget(report_);
    // The job and the database's state share a line: every line above the tiles is taken from them.
    auto* jobLine = new QHBoxLayout;
    jobLine->addWidget(job_, 1);
    jobLine->addWidget(database_, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(jobLine);
    failures_ = new QLabel;
    failures_->setObjectName(QStringLiteral("failures"));
    failures_->setWordWrap(true);
    QFont failuresFont = failures_->font();
    failuresFont.setPixelSize(15);
    failures_->setFont(failuresFont);
    SetTextColour(*failures_, QColor(0xc6, 0x28, 0x28));
    layout->addWidget(failures_);
    layout->addLayout(buildTiles(adapters), 1);
    board_ = StationBoard(tiles_.size(), now_());
    board_.setLot(engine_.lot());
    rateTimer_.setInterval(1000);
    connect(&rateTimer_, &QTimer::timeout, this, &ProductionWindow::showCounters);
    showCounters();
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(fullScreen, &QShortcut::activated, this, &ProductionWindow::toggleFullScreen);
    resize(1000, 700);
}

void ProductionWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCounters();
}

void ProductionWindow::fitCounters() {
    // On a narrow screen the station's figures and the button are set smaller, so that every counter
    // and the button keep one row.
    const bool narrow = width() < kWideWindow;
    const int pixels = narrow ? 20 : 30;
    QFont buttonFont = button_->font();
    buttonFont.setPixelSize(narrow ? 18 : 22);
    button_->setFont(buttonFont);
    button_->setMinimumSize(narrow ? 150 : 200, 48);
    for (QLabel* figure : {passed_, failed_, yield_, rate_, lot_}) {
        if (figure->font().pixelSize() != pixels) {
            QFont font = figure->font();
            font.setPixelSize(pixels);
            figure->setFont(font);
        }
    }
}

void ProductionWindow::toggleFullScreen() {
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

QHBoxLayout* ProductionWindow::buildCounters() {
    auto* counters = new QHBoxLayout;
    passed_ = AddCounter(*counters, QStringLiteral("Годные"), QStringLiteral("passed"));
    failed_ = AddCounter(*counters, QStringLiteral("Брак"), QStringLiteral("failed"));
    yield_ = AddCounter(*counters, QStringLiteral("Выход годных"), QStringLiteral("yield"));
    rate_ = AddCounter(*counters, QStringLiteral("Микросхем в час"), QStringLiteral("rate"));
    // A job without a lot shows neither the figure nor its caption.
    lot_ = AddCounter(*counters, QStringLiteral("Партия"), QStringLiteral("lot"), &lotCaption_);
    SetTextColour(*passed_, QColor(0x1b, 0x7f, 0x2e));
    SetTextColour(*failed_, QColor(0xc6, 0x28, 0x28));
    counters->addStretch(1);
    database_ = new QLabel;
    database_->setObjectName(QStringLiteral("database"));
    database_->setWordWrap(false); // one line beside the job's: the tiles keep the height
    QFont line = database_->font();
    line.setPixelSize(15);
    database_->setFont(line);
    return counters;
}

QLayout* ProductionWindow::buildTiles(const std::vector<std::string>& adapters) {
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    const int columns = GridColumns(adapters.size());
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        auto* tile = new ProductionTile(ToQString(adapters[i]));
        tile->setObjectName(QStringLiteral("tile%1").arg(i));
        grid->addWidget(tile, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        tiles_.push_back(tile);
    }
    // Every tile the same size, whatever its texts.
    for (int column = 0; column < columns; ++column) {
        grid->setColumnStretch(column, 1);
    }
    for (int row = 0; row * columns < static_cast<int>(adapters.size()); ++row) {
        grid->setRowStretch(row, 1);
    }
    return grid;
}

void ProductionWindow::buildFooter(QHBoxLayout& top) {
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    QFont statusFont = status_->font();
    statusFont.setPixelSize(18);
    statusFont.setBold(true);
    status_->setFont(statusFont);
    button_ = new QPushButton(kStop);
    button_->setObjectName(QStringLiteral("stopButton"));
    QFont buttonFont = button_->font();
    buttonFont.setPixelSize(22);
    button_->setFont(buttonFont);
    button_->setMinimumSize(200, 48);
    // Enter presses the button as Space does: it is the window's only control and holds the focus.
    button_->setAutoDefault(true);
    button_->setFocusPolicy(Qt::StrongFocus);
    connect(button_, &QPushButton::clicked, this, &ProductionWindow::buttonClicked);
    // Offered once the line has stopped; Tab reaches it from the stop button, Enter presses it.
    reportButton_ = new QPushButton(kReport);
    reportButton_->setObjectName(QStringLiteral("reportButton"));
    reportButton_->setFont(buttonFont);
    reportButton_->setMinimumSize(200, 48);
    reportButton_->setAutoDefault(true);
    reportButton_->setFocusPolicy(Qt::StrongFocus);
    reportButton_->hide();
    connect(reportButton_, &QPushButton::clicked, this, &ProductionWindow::writeReport);
    top.addWidget(reportButton_, 0, Qt::AlignVCenter);
    top.addWidget(button_, 0, Qt::AlignVCenter);
    report_ = new QLabel;
    report_->setObjectName(QStringLiteral("report"));
    report_->setWordWrap(true);
    report_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont reportFont = report_->font();
    reportFont.setPixelSize(15);
    report_->setFont(reportFont);
    report_->hide();
}

ProductionWindow::~ProductionWindow() {
    delete refusalBox_;
    if (reportWorker_.joinable()) {
        reportWorker_.join();
    }
    if (worker_.joinable()) {
        engine_.requestStop();
        worker_.join();
    }
}

void ProductionWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (state_ == RunState::NotStarted) {
        startRun();
    }
    button_->setFocus();
}

void ProductionWindow::startRun() {
    state_ = RunState::Running;
    board_ = StationBoard(tiles_.size(), now_());
    board_.setLot(engine_.lot());
    rateTimer_.start();
    worker_ = std::thread([this] {
        station::RunEnded ended{1, {}, {}};
        try {
            ended.exitCode = engine_.run([this](std::size_t adapter) -> line::LineEvents& {
                return *sinks_[std::min(adapter, sinks_.size() - 1)];
            });
        } catch (const std::exception& error) {
            ended.error = error.what();
        } catch (...) {
            ended.error = "?";
        }
        ended.refusal = engine_.refusal();
        queue_.post({0, now_(), std::move(ended)});
    });
}

void ProductionWindow::takeEvents() {
    const std::vector<StationEvent> events = queue_.take();
    for (const StationEvent& event : events) {
        board_.apply(event);
        if (const auto* result = std::get_if<line::ChipResult>(&event.body);
            result != nullptr && sounds_ != nullptr && event.adapter < tiles_.size()) {
            result->passed ? sounds_->chipPassed() : sounds_->chipFailed();
        }
    }
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->showState(board_.tile(i));
    }
    showCounters();
    if (board_.ended() && state_ != RunState::Ended) {
        endRun();
    }
}

void ProductionWindow::endRun() {
    worker_.join();
    state_ = RunState::Ended;
    rateTimer_.stop();
    if (!board_.refusal().empty()) {
        showRefusal();
        return;
    }
    showCounters();
    status_->setText(endText());
    status_->show();
    button_->setText(kClose);
    button_->setEnabled(true);
    reportButton_->show();
    button_->setFocus();
    if (closeWhenEnded_) {
        close();
    }
}

QString ProductionWindow::endText() const {
    if (!board_.runError().empty()) {
        return QStringLiteral("Остановлено: ") + ToQString(board_.runError());
    }
    if (engine_.lotComplete()) {
        // Complete before this run began: the line's words say so and who starts a new lot.
        const std::string notice = engine_.lotNotice();
        return notice.empty() ? kLotFinished : ToQString(notice);
    }
    return board_.lotReached() ? kLotFinished : QStringLiteral("Остановлено");
}

void ProductionWindow::showRefusal() {
    // Refused before its first chip, the job did not run at all: the operator is told so as when
    // it cannot be opened, and the window goes with the box.
    hide();
    refusalBox_ = new QMessageBox(QMessageBox::Critical, kStationBoxTitle, JobRefusalText(board_.refusal()),
                                  QMessageBox::Ok);
    refusalBox_->setObjectName(QStringLiteral("refusal"));
    refusalBox_->setAttribute(Qt::WA_DeleteOnClose);
    connect(refusalBox_, &QMessageBox::finished, this, &QWidget::close);
    refusalBox_->show();
}

void ProductionWindow::buttonClicked() {
    if (state_ == RunState::Running) {
        askToStop();
    } else if (state_ == RunState::Ended) {
        close();
    }
}

void ProductionWindow::askToStop() {
    state_ = RunState::Stopping;
    button_->setText(kStopping);
    button_->setEnabled(false);
    engine_.requestStop();
}

void ProductionWindow::writeReport() {
    if (reportWriting_) {
        return;
    }
    if (reportWorker_.joinable()) {
        reportWorker_.join(); // the previous report's, already written
    }
    reportWriting_ = true;
    reportButton_->setEnabled(false);
    report_->setText(QStringLiteral("Отчёт за смену пишется…"));
    SetTextColour(*report_, palette().color(QPalette::WindowText));
    report_->show();
    reportWorker_ = std::thread([this, place = engine_.runPlace(),
                                 date = QDate::currentDate().toString(Qt::ISODate).toStdString()] {
        const StationReportOutcome outcome = WriteStationReport(place, date);
        QMetaObject::invokeMethod(this, [this, outcome] { reportWritten(outcome); }, Qt::QueuedConnection);
    });
}

void ProductionWindow::reportWritten(const StationReportOutcome& outcome) {
    reportWriting_ = false;
    report_->setText(ToQString(outcome.said));
    SetTextColour(*report_, outcome.written ? QColor(0x1b, 0x7f, 0x2e) : QColor(0xc6, 0x28, 0x28));
    reportButton_->setEnabled(true);
    if (closeWhenEnded_) {
        close();
    } else {
        reportButton_->setFocus(); // where the operator left it: disabling it moved the focus on
    }
}

void ProductionWindow::closeEvent(QCloseEvent* event) {
    if (reportWriting_) {
        // The report is written whole or not at all: the window closes once it is done.
        event->ignore();
        closeWhenEnded_ = true;
        return;
    }
    if (state_ == RunState::Running || state_ == RunState::Stopping) {
        // The chips in hand are finished first; the window closes when the run has returned.
        event->ignore();
        closeWhenEnded_ = true;
        if (state_ == RunState::Running) {
            askToStop();
        }
        return;
    }
    QWidget::closeEvent(event);
}

void ProductionWindow::showCounters() {
    passed_->setText(QString::number(board_.passed()));
    failed_->setText(QString::number(board_.failed()));
    yield_->setText(YieldText(board_.passed(), board_.failed()));
    rate_->setText(RateText(board_.chipsPerHour(now_())));
    if (board_.lot()) {
        lot_->setText(LotText(*board_.lot()));
    }
    lot_->setVisible(board_.lot().has_value());
    lotCaption_->setVisible(board_.lot().has_value());
    database_->setText(DatabaseText(board_.database()));
    database_->setVisible(!database_->text().isEmpty());
    status_->setVisible(!status_->text().isEmpty());
    const QString failures = FailuresText(board_.failures());
    failures_->setText(failures.isEmpty() ? QString() : QStringLiteral("Брак по причинам: ") + failures);
    failures_->setVisible(!failures.isEmpty());
}

int RunProductionWindow(StationEngine& engine, const StationWindowChoices& choices) {
    ProductionWindow window(engine);
    const std::unique_ptr<ChipSounds> sounds = choices.quiet ? nullptr : MakeChipSounds();
    window.setSounds(sounds.get());
    if (const QScreen* screen = window.screen()) {
        window.resize(window.size().boundedTo(screen->availableSize()));
    }
    if (choices.fullScreen) {
        window.showFullScreen();
    } else {
        window.show();
    }
    QApplication::exec();
    return window.exitCode().value_or(1);
}

} // namespace strizh::app
