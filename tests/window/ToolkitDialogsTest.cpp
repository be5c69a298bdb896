// The toolkit's own dialogs and boxes speak Russian, and a run leaves nothing in the home folder.
#include "TestRegistry.h"
#include "ModalAnswers.h"
#include "WindowRig.h"
#include "app/InputGate.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

// Every text of a box that an operator can see: title, labels, buttons with their tool tips,
// menu actions and column headers (the filter list and file names are not the toolkit's).
QStringList ToolkitTexts(QWidget& box) {
    QStringList texts{box.windowTitle()};
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        // Hidden labels are left out, so the box has to be open when this is called; before that
        // it would yield next to nothing.
        if (label->isVisible()) {
            texts.append(label->text());
        }
    }
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            texts << button->text() << button->toolTip();
        }
    }
    // Actions are taken whether visible or not, since a context menu's entries can be read only
    // once the menu is opened.
    for (const QAction* action : box.findChildren<QAction*>()) {
        texts.append(action->text());
    }
    for (const QHeaderView* header : box.findChildren<QHeaderView*>()) {
        // A header view need not have a model, and headerData() below would then go through a null
        // pointer.
        if (header->model() == nullptr) {
            continue;
        }
        for (int section = 0; section < header->count(); ++section) {
            texts.append(header->model()->headerData(section, header->orientation()).toString());
        }
    }
    return texts;
}

// The texts with a Latin word in them, once the given file names are taken out.
QStringList EnglishTexts(const QStringList& texts, const QStringList& fileNames) {
    // Two letters in a row make a word, so a single Latin letter passes. The expression is static
    // and is compiled once.
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    QStringList english;
    // Taken by value, because the names are cut out of the copy; the caller's list stays as it
    // was.
    for (QString text : texts) {
        for (const QString& name : fileNames) {
            // Without this a name such as прошивка.hex would be reported for its "hex".
            text.remove(name);
        }
        if (text.contains(latinWord)) {
            english.append(text);
        }
    }
    return english;
}

// Writes the smallest valid Intel HEX file: a lone end-of-file record with no data. Its checksum
// FF is the two's complement of the byte sum 00 + 00 + 00 + 01. The file is closed when the QFile
// goes out of scope.
void WriteFile(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(":00000001FF\r\n");
    }
}

// Types the text into a window and not into a chosen widget, so the keys take the route of real
// input and Qt decides who receives them. It goes character by character up to the terminating
// zero, so the text has to be plain ASCII.
void PostedText(QWindow& window, const char* text) {
    for (; *text != 0; ++text) {
        QTest::keyClick(&window, *text);
    }
}

// The rows of the folder a file dialog shows, once it has read them.
int ListedFiles(QFileDialog& dialog) {
    // "treeView" is the name that Qt's own, non-native file dialog gives its detailed list.
    auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    // The file system model reads a folder in the background, so the count may be 0 or too small
    // at first; callers poll it.
    return view->model()->rowCount(view->rootIndex());
}

// Steps run one after another from a timer, each once its condition holds; a step that waits
// too long ends the run, so a dialog that never opens or closes cannot hang the test.
class Steps {
  public:
    // ready is asked again on each tick until it returns true; action then runs once.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> action;
    };
    // The steps start running as soon as an event loop turns, including the nested loop of a modal
    // dialog. An instance is therefore created before the call that opens the dialog and blocks.
    // The lambda holds this, so the object must stay where it was built.
    explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ >= steps_.size()) {
                return;
            }
            // At 10 ms a tick this allows about ten seconds for one step, since the count starts
            // again with each step.
            if (++waited_ > 1000) {
                // waited_ stays above the limit from here on, so later ticks end here too: no
                // further step runs, and a box that turns up behind the rejected one is rejected
                // as well.
                stuck = true;
                if (QWidget* box = QApplication::activeModalWidget()) {
                    QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
                }
                return;
            }
            if (steps_[next_].ready()) {
                waited_ = 0;
                // next_ is advanced before the action is called. If the action runs an event loop
                // of its own, a tick in there sees the next step and cannot start this one again.
                steps_[next_++].action();
            }
        });
        timer_.start(10);
    }
    // Counts the steps whose action has been started; a test compares it with the number of steps
    // to prove that none was left out.
    [[nodiscard]] std::size_t done() const { return next_; }
    bool stuck = false;

  private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    // Ticks since the last step ran, not milliseconds.
    int waited_ = 0;
    // Declared last and so destroyed first: no tick can reach the steps after they are gone.
    QTimer timer_;
};

} // namespace

// Runs the real file dialogs and message boxes, which block their caller in an event loop until
// they are closed. The closing must therefore be arranged beforehand, in one of two ways.
// ModalAnswers takes a list of callbacks, one for each box in the order they open. Steps polls
// from a timer and suits cases that must wait for something inside an open dialog, such as a
// folder listing, the focus or the suggestions.
class ToolkitDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    // Opens each dialog and box in turn, collects its visible texts and sorts out those with Latin
    // words. The verdict falls at the end, over all of them together.
    void everyDialogAndBoxSpeaksRussian() {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("прошивка.hex"));
        WriteFile(existing);
        const QString missing = dir.filePath(QStringLiteral("нет.hex"));
        QWidget owner;
        owner.show();
        app::QtOperatorDialogs dialogs(owner);
        QVERIFY(dialogs.openDialog() == nullptr); // built on first use
        QVERIFY(dialogs.saveDialog() == nullptr);

        QStringList seen;
        QStringList english;
        // Collects into both lists: seen takes all the texts, english those that still contain a
        // Latin word.
        const auto scan = [&](QWidget& box) {
            const QStringList texts = ToolkitTexts(box);
            seen += texts;
            // The dialogs may show a file by its full path or by its bare name, and the folder by
            // itself, so all of these forms are taken out.
            english += EnglishTexts(texts, {existing, missing, QFileInfo(existing).fileName(),
                                            QFileInfo(missing).fileName(), dir.path()});
        };
        const auto typeAndAccept = [](const QString& path) {
            // The returned callback keeps its own copy of the path, because it runs long after
            // this call has returned.
            return [path](QWidget& box) {
                // A cast to a reference throws if another kind of box has opened, so a wrong order
                // of boxes cannot pass unnoticed.
                auto& dialog = dynamic_cast<QFileDialog&>(box);
                dialog.selectFile(path);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object. It is queued so that the callback returns first: accepting a
                // missing or existing file opens another modal box, which would otherwise block
                // inside this callback.
                QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
            };
        };
        const auto closeBox = [](QWidget& box) {
            QMetaObject::invokeMethod(&box, "reject", Qt::QueuedConnection);
        };
        const auto pressDefault = [](QWidget& box) {
            auto& message = dynamic_cast<QMessageBox&>(box);
            // Queued for the same reason: the box closes after its callback has returned.
            QMetaObject::invokeMethod(message.defaultButton(), "click", Qt::QueuedConnection);
        };

        {
            // The open dialog; a name that does not exist brings "file not found".
            ModalAnswers answers({[&](QWidget& box) {
                                      scan(box);
                                      // The missing name keeps the dialog open and brings up the
                                      // message box that the second callback answers.
                                      typeAndAccept(missing)(box);
                                  },
                                  [&](QWidget& box) {
                                      scan(box);
                                      closeBox(box);
                                  },
                                  [&](QWidget& box) { closeBox(box); }});
            // The third callback rejects the dialog, which comes back after the message, so no
            // path is returned.
            QVERIFY(!dialogs.openFile(QStringLiteral("HEX Files|*.HEX|BIN files|*.BIN")).has_value());
            // Three answers: the dialog, the message about the missing file and the dialog once
            // more.
            QCOMPARE(answers.answered(), std::size_t{3});
            QCOMPARE(dialogs.openDialog()->objectName(), QStringLiteral("OpenDialog1"));
            QVERIFY(dialogs.saveDialog() == nullptr);
        }
        {
            // The save dialog; an existing name brings the question whether to replace it.
            ModalAnswers answers({[&](QWidget& box) {
                                      scan(box);
                                      // The file was written at the start of the test, so
                                      // accepting it must raise the question about replacing it.
                                      typeAndAccept(existing)(box);
                                  },
                                  [&](QWidget& box) {
                                      scan(box);
                                      pressDefault(box);
                                  },
                                  [&](QWidget& box) { closeBox(box); }});
            dialogs.saveFile(QStringLiteral("HEX Files|*.hex"), QStringLiteral("hex"));
            // The default button does not replace the file: the save dialog is still open
            // afterwards and takes the third answer.
            QCOMPARE(answers.answered(), std::size_t{3});
            QCOMPARE(dialogs.saveDialog()->objectName(), QStringLiteral("SaveDialog1"));
        }
        for (const auto& show : std::vector<std::function<void()>>{
                 [&] { dialogs.showError(QStringLiteral("Программатор не подключен")); },
                 [&] { dialogs.showMessage(QStringLiteral("Невозможно идентифицировать жест")); }}) {
            // Built anew on each pass, because one call shows a single box and needs a single
            // answer.
            ModalAnswers answers({[&](QWidget& box) {
                scan(box);
                pressDefault(box);
            }});
            show();
            QCOMPARE(answers.answered(), std::size_t{1});
        }

        // Checked after all boxes have been scanned, so one failure lists all the Latin texts at
        // once.
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));
        // The words that were English before, now seen in Russian.
        for (const QString& word :
             {QStringLiteral("Открыть"), QStringLiteral("Отмена"), QStringLiteral("Имя")}) {
            // This also proves that the scan found something: if no text had been collected, the
            // check for Latin words would pass on an empty list.
            QVERIFY2(seen.join(QLatin1Char(' ')).contains(word), qPrintable(word));
        }
    }

    // The process's HOME is a fresh temporary folder (see main).
    void aRunLeavesNothingInTheHomeFolder() {
        const QString home = QDir::homePath();
        QTemporaryDir dir;
        const QString hexPath = dir.filePath(QStringLiteral("blink.hex"));
        WriteFile(hexPath);
        {
            // The windows live in a block of their own and are gone before the folder is listed,
            // so whatever they write on closing or destruction counts as well.
            sim::VirtualBus bus;
            bus.attachAdapter().insertChip(0);
            app::ProgramWindows windows(bus);
            windows.form1.show();
            auto* open = windows.form1.findChild<QPushButton*>(QStringLiteral("Button1"));
            auto* save = windows.form1.findChild<QPushButton*>(QStringLiteral("Button2"));
            const auto accept = [](const QString& path) {
                return [path](QWidget& box) {
                    auto& dialog = dynamic_cast<QFileDialog&>(box);
                    dialog.selectFile(path);
                    QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
                };
            };
            // Prepared before the clicks, since click() does not return until its dialog has
            // closed. The first answer serves the open dialog, the second the save dialog.
            ModalAnswers answers({accept(hexPath), accept(dir.filePath(QStringLiteral("copy.hex")))});
            open->click();
            save->click();
            QCOMPARE(answers.answered(), std::size_t{2});
            // Shows that a file really was saved, so that the empty home folder below is not the
            // result of a run that did nothing.
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("copy.hex"))));
            windows.form1.close();
        }
        QStringList written;
        // Settings usually go to names beginning with a dot, hence Hidden. AllEntries includes
        // folders, so even an empty one left behind is found.
        QDirIterator files(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            written.append(files.next());
        }
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char(' '))));
    }

    // A box's OK button as every desktop's theme names it: the GNOME and Xfce themes ask for
    // "&OK", the others for "OK"; the toolkit's Russian translation leaves both Latin.
    void theOkButtonIsCyrillicUnderEveryTheme() {
        for (const auto& [context, text] :
             {std::pair{"QPlatformTheme", "OK"}, std::pair{"QGnomeTheme", "&OK"}}) {
            QString shown = QCoreApplication::translate(context, text);
            // The ampersand only marks the shortcut letter and is not shown; taking it out lets
            // both themes share one expected text.
            shown.remove(QLatin1Char('&'));
            // The expected text is in Cyrillic letters. It looks the same as the Latin "OK" but
            // differs in its character codes, so an untranslated button fails.
            QCOMPARE(shown, QStringLiteral("ОК"));
        }
    }

    // The columns of the file list: sizes, types and dates in Russian, in the Russian formats.
    void theFileListSpeaksRussian() {
        QTemporaryDir dir;
        // The folder gives the second row, with the type text that folders have; the name filter
        // hides files, not folders.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("старые")));
        QFile file(dir.filePath(QStringLiteral("прошивка.hex")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 3000 / 1024 is about 2.93, which gives the size 2,93 КБ expected below, with the Russian
        // decimal comma.
        file.write(QByteArray(3000, ':'));
        file.close();
        QWidget owner;
        owner.show();
        app::QtOperatorDialogs dialogs(owner);
        QStringList cells;
        // Yields null while no file dialog is the active modal window, which is what the first
        // step waits for.
        const auto dialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
        const auto rows = [&] {
            auto* view = dialog()->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            return view->model()->rowCount(view->rootIndex());
        };
        Steps steps({{[&] { return dialog() != nullptr; }, [&] { dialog()->setDirectory(dir.path()); }},
                     {[&] { return rows() == 2; },
                      [&] {
                          auto* view = dialog()->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
                          for (int row = 0; row < 2; ++row) {
                              // Columns 1 to 3 hold the size, type and date. Column 0 is skipped
                              // because names belong to the files, so no names need to be taken
                              // out of the cells later.
                              for (int column = 1; column < 4; ++column) {
                                  cells.append(
                                      view->model()->index(row, column, view->rootIndex()).data().toString());
                              }
                          }
                          QMetaObject::invokeMethod(dialog(), "reject", Qt::QueuedConnection);
                      }}});
        // Blocks until the second step rejects the dialog; the result does not matter here.
        dialogs.openFile(QStringLiteral("HEX Files|*.hex"));

        QVERIFY(!steps.stuck);
        QCOMPARE(steps.done(), std::size_t{2});
        QVERIFY2(EnglishTexts(cells, {}).isEmpty(), qPrintable(cells.join(QStringLiteral(" | "))));
        const QDateTime modified = QFileInfo(file).lastModified();
        // The cells are searched and not compared by position, so the order of the two rows is of
        // no account. The date must match the short format of the application's default locale.
        QVERIFY2(cells.contains(QStringLiteral("2,93 КБ")) &&
                     cells.contains(QLocale().toString(modified, QLocale::ShortFormat)),
                 qPrintable(cells.join(QStringLiteral(" | "))));
    }

    // The size, type and date columns are as wide as their texts: nothing of them is cut.
    void theFileListsColumnsShowTheirWholeTexts() {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("прошивка.hex")));
        QFile text(dir.filePath(QStringLiteral("заметки.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(5000, 'x'));
        text.close();
        sim::VirtualBus bus;
        bus.attachAdapter().insertChip(0);
        app::ProgramWindows windows(bus);
        windows.form1.show();
        windows.form1.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(0);
        QVERIFY(QTest::qWaitForWindowActive(&windows.form1));
        const auto dialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
        QStringList cut;
        int checked = 0;
        Steps steps({{[&] { return dialog() != nullptr; },
                      [&] {
                          // With the HEX filter заметки.txt would stay hidden and the wait for two
                          // rows would never end.
                          dialog()->setNameFilter(QStringLiteral("Все (*)"));
                          dialog()->setDirectory(dir.path());
                      }},
                     {[&] { return ListedFiles(*dialog()) == 2; }, [] {}},
                     {[] { return true; }, // the listing's own columns are fitted once it has loaded
                      [&] {
                          auto* view = dialog()->findChild<QTreeView*>(QStringLiteral("treeView"));
                          for (int row = 0; row < 2; ++row) {
                              for (int column = 1; column < 4; ++column) {
                                  const QModelIndex cell = view->model()->index(row, column, view->rootIndex());
                                  const QString shown = cell.data().toString();
                                  // Counts the cells compared, two rows of three columns. The
                                  // check for 6 after the dialog closes shows that the loop really
                                  // ran.
                                  ++checked;
                                  // A column must hold its text, measured in the view's font, plus
                                  // 6 pixels to spare.
                                  if (view->header()->sectionSize(column) <
                                      view->fontMetrics().horizontalAdvance(shown) + 6) {
                                      cut.append(shown);
                                  }
                              }
                          }
                          QVERIFY(dialog()->width() <= dialog()->screen()->availableGeometry().width());
                          QMetaObject::invokeMethod(dialog(), "reject", Qt::QueuedConnection);
                      }}});

        // The steps are already waiting when this click opens the dialog.
        PostedClick(*windows.form1.findChild<QPushButton*>(QStringLiteral("Button1")));

        QVERIFY(!steps.stuck);
        QCOMPARE(steps.done(), std::size_t{3});
        QCOMPARE(checked, 6);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
        windows.form2.hide();
    }

    // A file dialog opened while an operation drops the window's input takes typed keys, shows
    // its suggestions and accepts with Enter.
    void aFileDialogOpenedDuringAnOperationTakesInput() {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("blink.hex")));
        QWidget owner;
        owner.show();
        app::QtOperatorDialogs dialogs(owner);
        app::InputGate gate;
        // Holds the gate closed until the end of the test, so the dialog opens, takes keys and
        // closes entirely within it.
        const app::InputGate::Scope noInput(gate);
        const auto dialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
        // Each step waits for what its keys depend on: the dialog is active before the folder
        // changes, the name field has the focus and the listing is loaded before "blin" is typed,
        // and the suggestions are open before the rest follows. Typed too early, the letters would
        // find no files to suggest.
        Steps steps(
            {{[&] { return dialog() != nullptr && dialog()->isActiveWindow(); },
              [&] { dialog()->setDirectory(dir.path()); }},
             {[&] { return dialog()->findChild<QLineEdit*>()->hasFocus() && ListedFiles(*dialog()) > 0; },
              [&] { PostedText(*dialog()->windowHandle(), "blin"); }},
             {[&] { return QApplication::activePopupWidget() != nullptr; },
              [&] {
                  PostedText(*QApplication::activePopupWidget()->windowHandle(), "k.hex");
                  // Looked up again after typing, because the popup may have closed on the last
                  // letters; Enter then goes to the dialog itself.
                  QWidget* target = QApplication::activePopupWidget() != nullptr
                                        ? QApplication::activePopupWidget()
                                        : static_cast<QWidget*>(dialog());
                  QTest::keyClick(target->windowHandle(), Qt::Key_Return);
              }}});

        const std::optional<QString> path = dialogs.openFile(QStringLiteral("HEX Files|*.hex"));

        QVERIFY(!steps.stuck);
        // A cancelled dialog becomes an empty string here, so the test fails with a readable
        // comparison instead of an exception.
        QCOMPARE(path.value_or(QString()), dir.filePath(QStringLiteral("blink.hex")));
    }

    // Enter while the file name's suggestions show accepts the dialog; the list goes with it and
    // the next click reaches the window.
    void theSuggestionsCloseWithTheFileDialog() {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("blink.hex")));
        // Shares the start "bl" with blink.hex but not "blin", so the typed letters leave a single
        // match although the folder holds two files.
        WriteFile(dir.filePath(QStringLiteral("blank.hex")));
        sim::VirtualBus bus;
        bus.attachAdapter().insertChip(0);
        app::ProgramWindows windows(bus);
        windows.form1.show();
        windows.form1.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(0);
        QVERIFY(QTest::qWaitForWindowActive(&windows.form1));
        auto& open = *windows.form1.findChild<QPushButton*>(QStringLiteral("Button1"));
        auto& read = *windows.form1.findChild<QPushButton*>(QStringLiteral("Button5"));
        const auto dialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
        Steps steps(
            {{[&] { return dialog() != nullptr && dialog()->isActiveWindow(); },
              [&] { dialog()->setDirectory(dir.path()); }},
             {[&] { return dialog()->findChild<QLineEdit*>()->hasFocus() && ListedFiles(*dialog()) > 0; },
              [&] { PostedText(*dialog()->windowHandle(), "blin"); }},
             {[&] { return QApplication::activePopupWidget() != nullptr; },
              [&] {
                  PostedText(*QApplication::activePopupWidget()->windowHandle(), "k.hex");
                  QWidget* target = QApplication::activePopupWidget() != nullptr
                                        ? QApplication::activePopupWidget()
                                        : static_cast<QWidget*>(dialog());
                  // Enter goes to the popup if it is still open, which is the case this test is
                  // about: one key has to accept the dialog and take the list away.
                  QTest::keyClick(target->windowHandle(), Qt::Key_Return);
              }}});

        PostedClick(open);

        QVERIFY(!steps.stuck);
        QCOMPARE(steps.done(), std::size_t{3});
        // The full path in Edit1 shows that the dialog was accepted with the typed name and not
        // rejected.
        QCOMPARE(windows.form1.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
                 dir.filePath(QStringLiteral("blink.hex")));
        // Lets events that are still queued, such as a delayed closing of the list, take effect
        // before looking for a popup.
        QCoreApplication::processEvents();
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        windows.form2.hide();
        // The click below needs form1 to be the active window again.
        windows.form1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&windows.form1));
        PostedClick(read);
        // An open popup takes mouse clicks for itself, so a list left behind would swallow the
        // click on Button5 and this line would never reach the log.
        QVERIFY(windows.form1.operatorLog().lines().contains(QStringLiteral("Чтение выполнено")));
    }
};

WINDOW_TEST(ToolkitDialogsTest);
#include "ToolkitDialogsTest.moc"
