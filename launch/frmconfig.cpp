#include "frmconfig.h"

#include "attempt.h"
#include "keypreview.h"
#include "logging.h"
#include "qtplatform.h"
#include "settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Build-time default of the logo's web page; the settings file may name another.
const char* const kHomePage = LOOPPLAYER_HOMEPAGE;

// Entries "0" to "30" and "0" to "60".
constexpr int kMinuteEntries = 31;
constexpr int kSecondEntries = 61;

QFont songFont(double pointSize, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QComboBox* numberList(QWidget* parent, const char* name, int entries, const QFont& font)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setFont(font);
    list->setEditable(true);
    // Its own font for the text part: inheriting it under the frame's
    // style sheet kept the size but lost the families, for a sans face.
    list->lineEdit()->setFont(font);
    // The text part takes typing, but only choosing an entry changes the
    // selected position: no inserting, no completing, and no picking a
    // matching entry when the text loses the focus.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
    QObject::disconnect(list->lineEdit(), &QLineEdit::editingFinished, nullptr, nullptr);
    for (int n = 0; n < entries; ++n)
        list->addItem(QString::number(n));
    list->setCurrentIndex(-1);
    return list;
}

// For the log: ConfigPath, and where the values come from while this
// account has no file of its own yet.
QString settingsFileInUse(const QString& programDir)
{
    const QString path = QStringLiteral("\"%1\"").arg(ConfigPath);
    if (QFileInfo::exists(ConfigPath))
        return path;
    const QString besideProgram = configPathIn(programDir);
    if (besideProgram != ConfigPath && QFileInfo::exists(besideProgram))
        return path + QStringLiteral(" (not made yet, read from \"%1\")").arg(besideProgram);
    return path + QStringLiteral(" (none yet)");
}

} // namespace

FrmConfig::FrmConfig(const Platform& platform, QWidget* parent, MakeUp makeUp)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_platform(platform)
    , m_keyPreview(std::make_unique<KeyPreview>(this, [this](int key) { return keyPressed(key); }))
{
    // The logo lives in this static library's resources.
    Q_INIT_RESOURCE(launch);
    setObjectName(QStringLiteral("FrmConfig"));
    setWindowTitle(QStringLiteral("全自动循环视频播放器 V3.0 (2017/09/13)"));
    if (makeUp == MakeUp::AtOnce)
        this->makeUp();
}

FrmConfig::~FrmConfig() = default;

void FrmConfig::setVisible(bool visible)
{
    if (visible)
        makeUp();
    QWidget::setVisible(visible);
}

void FrmConfig::makeUp()
{
    if (m_madeUp)
        return;
    m_madeUp = true;
    // Qt's own texts (its boxes' buttons, the text boxes' menus) are
    // needed from now on.
    useChineseToolkitTexts();
    // The window's default font, for the controls given no size of their
    // own: the Song face at 9 pt, as the layout was drawn with.
    setFont(songFont(9));
    buildControls();
    if (m_keptPath)
        Text_video1->setText(*std::exchange(m_keptPath, std::nullopt));
    if (m_keptMinute)
        Combo_Loop_Minute->setCurrentIndex(*std::exchange(m_keptMinute, std::nullopt));
    if (m_keptSecond)
        Combo_Loop_Second->setCurrentIndex(*std::exchange(m_keptSecond, std::nullopt));
}

void FrmConfig::place(QWidget* widget, int left, int top, int width, int height) const
{
    const ScreenMetrics& s = m_platform.screen;
    if (height < 0)
        height = s.toTwipsY(widget->sizeHint().height());
    widget->setGeometry(s.toPixelsX(left), s.toPixelsY(top), s.toPixelsX(width), s.toPixelsY(height));
}

void FrmConfig::buildControls()
{
    const ScreenMetrics& s = m_platform.screen;
    setFixedSize(s.toPixelsX(8550), s.toPixelsY(8610));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::NoFrame);
    place(Frame1, 30, 0, 8505, 1215);

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/logo.jpg")));
    Image1->setScaledContents(true);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    place(Image1, 50, 40, 1695, 1095);

    const struct {
        const char* name;
        const char* text;
        int top;
        bool red;
    } header[] = {
        {"Label8", "适用于电脑全自动播放视频的场景，适用于所有WINDOWS XP以上系统", 180, false},
        {"Label9", "支持大部分常见的视频格式，请安装相应的解码插件。", 480, false},
        {"Label11", "可定制感应触发播放系统，欢迎来电咨询：010-5555-0199", 820, true},
    };
    for (const auto& line : header) {
        auto* label = new QLabel(QString::fromUtf8(line.text), Frame1);
        label->setObjectName(QLatin1String(line.name));
        label->setFont(songFont(10.5));
        if (line.red)
            label->setStyleSheet(QStringLiteral("color: red;"));
        place(label, 2000, line.top, 6375, 375);
        // Fonts other than the one the layout was drawn with may run a
        // little wider: use the header's free width, then a slightly
        // smaller size, rather than cut the text.
        const int room = Frame1->width() - label->x();
        label->resize(std::min(std::max(label->width(), label->sizeHint().width()), room), label->height());
        for (QFont f = label->font(); label->sizeHint().width() > room && f.pointSizeF() > 9.0;) {
            f.setPointSizeF(f.pointSizeF() - 0.25);
            label->setFont(f);
        }
    }

    FrameConfig = new QGroupBox(QStringLiteral("音视频选项-Kestrune"), this);
    FrameConfig->setObjectName(QStringLiteral("FrameConfig"));
    // The caption's font is the frame's own; its controls keep the window's.
    FrameConfig->setStyleSheet(QStringLiteral("QGroupBox#FrameConfig { font-weight: bold; }"));
    FrameConfig->setFont(songFont(21.75, true));
    place(FrameConfig, 30, 5200, 8505, 3375);

    const auto label
        = [&](const char* name, const char* text, double points, int left, int top, int width, int height) {
              auto* l = new QLabel(QString::fromUtf8(text), FrameConfig);
              l->setObjectName(QLatin1String(name));
              l->setFont(songFont(points));
              place(l, left, top, width, height);
          };
    label("Label3", "设备视频路径", 14.25, 150, 825, 1815, 315);
    label("Label1", "循环播放时间间隔", 15, 210, 1740, 2475, 315);
    label("Label2", "分钟", 15, 3780, 1740, 825, 300);
    label("Label6", "秒", 15, 5490, 1740, 825, 300);

    Text_video1 = new QLineEdit(FrameConfig);
    Text_video1->setObjectName(QStringLiteral("Text_video1"));
    Text_video1->setFont(font());
    place(Text_video1, 2100, 765, 4875, 435);

    Cmd_video1 = new QPushButton(QStringLiteral("打开"), FrameConfig);
    Cmd_video1->setObjectName(QStringLiteral("Cmd_video1"));
    Cmd_video1->setFont(font());
    place(Cmd_video1, 7140, 750, 1215, 435);

    Combo_Loop_Minute = numberList(FrameConfig, "Combo_Loop_Minute", kMinuteEntries, font());
    place(Combo_Loop_Minute, 2790, 1740, 825, -1);
    Combo_Loop_Second = numberList(FrameConfig, "Combo_Loop_Second", kSecondEntries, font());
    place(Combo_Loop_Second, 4590, 1740, 825, -1);

    const auto button = [&](const char* name, const char* text, int left) {
        auto* b = new QPushButton(QString::fromUtf8(text), FrameConfig);
        b->setObjectName(QLatin1String(name));
        b->setFont(songFont(15.75));
        b->setAutoDefault(false);
        place(b, left, 2490, 1935, 555);
        return b;
    };
    Cmd_shutdown = button("Cmd_shutdown", "关机", 668);
    Cmd_config = button("Cmd_config", "应用", 3293);
    Cmd_exit = button("Cmd_exit", "退出", 5918);
    Cmd_video1->setAutoDefault(false);

    setTabOrder(Combo_Loop_Second, Combo_Loop_Minute);
    setTabOrder(Combo_Loop_Minute, Text_video1);
    setTabOrder(Text_video1, Cmd_config);
    setTabOrder(Cmd_config, Cmd_shutdown);
    setTabOrder(Cmd_shutdown, Cmd_video1);
    setTabOrder(Cmd_video1, Cmd_exit);
    Combo_Loop_Second->setFocus();

    connect(Cmd_video1, &QPushButton::clicked, this, &FrmConfig::openClicked);
    connect(Cmd_config, &QPushButton::clicked, this, &FrmConfig::applyClicked);
    connect(Cmd_shutdown, &QPushButton::clicked, this, &FrmConfig::shutdownClicked);
    connect(Cmd_exit, &QPushButton::clicked, this, &FrmConfig::exitClicked);
    for (QComboBox* list : {Combo_Loop_Minute, Combo_Loop_Second}) {
        const auto changed = [this] { Cmd_config->setEnabled(true); };
        connect(list, &QComboBox::editTextChanged, this, changed);
        connect(list, &QComboBox::activated, this, changed);
        connect(list, &QComboBox::currentIndexChanged, this, changed);
        // The list hands its focus events to its text part directly, past
        // any filter there.
        list->installEventFilter(this);
    }
}

void FrmConfig::showSelectedEntry(QComboBox* list)
{
    // Typed text is never stored: what the list shows once the operator is
    // done with it is what Apply would store. Putting it back is no change
    // of the list.
    const QString entry = list->currentIndex() < 0 ? QString() : list->itemText(list->currentIndex());
    if (list->currentText() == entry)
        return;
    const QSignalBlocker quiet(list);
    list->setEditText(entry);
}

void FrmConfig::selectPosition(QComboBox* list, std::optional<int>& kept, int entries, qint64 position)
{
    // The list keeps its selection when asked for a position it lacks.
    if (position < -1 || position >= entries)
        throw StepFailed("no such list position");
    if (list)
        list->setCurrentIndex(static_cast<int>(position));
    else
        kept = static_cast<int>(position);
}

void FrmConfig::load(std::function<void(LoadOutcome)> decided)
{
    QString storedPath;
    const auto storedPause = [] { return toInt32(numericValue(ReadIniString("config", "looptime", ConfigPath))); };

    m_decided = std::move(decided);
    attempt([&] { ConfigPath = locateSettings(m_platform.programDir); });
    attempt([&] { storedPath = ReadIniString("config", "filename", ConfigPath); });
    m_storedPath = storedPath;
    attempt([&] {
        if (Text_video1)
            Text_video1->setText(storedPath);
        else
            m_keptPath = storedPath;
    });
    // Truncating division: the remainder's sign follows the stored number.
    attempt([&] { selectPosition(Combo_Loop_Minute, m_keptMinute, kMinuteEntries, toInt16(storedPause() / 60)); });
    attempt([&] { selectPosition(Combo_Loop_Second, m_keptSecond, kSecondEntries, toInt16(storedPause() % 60)); });
    attempt([&] {
        if (!m_platform.existence)
            throw StepFailed("no existence test");
    });
    if (m_platform.existence)
        ask(Question::Start, storedPath);
    else
        decideStart(false);
}

void FrmConfig::ask(Question question, const QString& path)
{
    m_question = question;
    m_askedPath = path;
    const quint64 serial = ++m_questionSerial;
    if (!m_answerDeadline) {
        m_answerDeadline = std::make_unique<QTimer>();
        m_answerDeadline->setSingleShot(true);
        // Never early: a coarse timer may fire some milliseconds before.
        m_answerDeadline->setTimerType(Qt::PreciseTimer);
        // Only ever running for the question under way.
        connect(m_answerDeadline.get(), &QTimer::timeout, this, [this] { answered(m_questionSerial, std::nullopt); });
    }
    m_answerDeadline->start(ExistenceTest::kAnswerWithin);
    // From within the call or later; never after this window has gone.
    m_platform.existence->askFileExists(path, this, [this, serial](bool exists) { answered(serial, exists); });
}

void FrmConfig::answered(quint64 serial, std::optional<bool> exists)
{
    if (serial != m_questionSerial || m_question == Question::None)
        return;
    const Question question = std::exchange(m_question, Question::None);
    m_answerDeadline->stop();
    if (!exists)
        qCWarning(lcLaunch).noquote() << QStringLiteral(
            "\"%1\": no answer from its file system within %2 s (a network share or drive that went away?): "
            "counted as not there")
                                             .arg(m_askedPath)
                                             .arg(std::chrono::duration<double>(ExistenceTest::kAnswerWithin).count());
    if (question == Question::Start)
        decideStart(exists);
    else
        applyChecked(exists.value_or(false));
}

void FrmConfig::decideStart(std::optional<bool> answer)
{
    const bool exists = answer.value_or(false);
    qCInfo(lcLaunch).noquote() << QStringLiteral("settings file %1: video \"%2\" (%3), pause \"%4\" s")
                                      .arg(settingsFileInUse(m_platform.programDir), m_storedPath,
                                          exists       ? QStringLiteral("found, playing it")
                                              : answer ? QStringLiteral("not found, showing the settings window")
                                                       : QStringLiteral("no answer, showing the settings window"),
                                          ReadIniString("config", "looptime", ConfigPath));
    if (!exists) {
        // It is going to be seen: its controls get what was read above.
        makeUp();

        attempt([&] { FrameConfig->move(FrameConfig->x(), m_platform.screen.toPixelsY(1260)); });
        // The outer height includes the title bar and borders the desktop
        // really draws: asked for before the window is shown, so that it
        // never changes size on the screen.
        m_placing = Placing::Asked;
        if (m_platform.windowFrame)
            m_platform.windowFrame->askExtentsBeforeShow(
                this, [this](std::optional<QMargins> frame) { placeInFrame(frame); });
        else
            placeInFrame(std::nullopt);
    }
    if (const auto decided = std::exchange(m_decided, nullptr))
        decided(exists ? LoadOutcome::StartPlayer : LoadOutcome::ShowWindow);
}

void FrmConfig::showOncePlaced()
{
    if (m_placing == Placing::Asked)
        m_placing = Placing::ShowWhenPlaced;
    else
        show();
}

void FrmConfig::placeInFrame(std::optional<QMargins> frame)
{
    const ScreenMetrics& s = m_platform.screen;
    attempt([&] {
        // A desktop that does not say gets the style's title bar height as
        // a guess.
        const float outerTwips = static_cast<float>(s.toTwipsY(Frame1->height())) + 3875.0f;
        const int decoration
            = frame ? frame->top() + frame->bottom() : style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        setFixedHeight(std::max(1, s.toPixelsY(outerTwips) - decoration));
    });
    attempt([&] {
        const float left
            = (static_cast<float>(s.widthTwips()) - static_cast<float>(s.toTwipsX(FrameConfig->width()))) / 2.0f;
        const float top
            = (static_cast<float>(s.heightTwips()) - static_cast<float>(s.toTwipsY(FrameConfig->height()))) / 2.0f;
        const QPoint outer(s.geometry().left() + s.toPixelsX(left), s.geometry().top() + s.toPixelsY(top));
        // A window that already has its native window (made for asking
        // about the frame) is placed by its inside until the toolkit learns
        // its frame, and by its outer edge once it has (the window
        // manager's answer may have reached the toolkit first).
        QPoint at = outer;
        if (frame && testAttribute(Qt::WA_WState_Created)) {
            // The frame the toolkit counts (none until it learns it).
            const QPoint counted = geometry().topLeft() - frameGeometry().topLeft();
            at += QPoint(frame->left(), frame->top()) - counted;
        }
        move(at);
    });
    const bool show = m_placing == Placing::ShowWhenPlaced;
    m_placing = Placing::Placed;
    if (show)
        attempt([&] { setVisible(true); });
}

void FrmConfig::openClicked()
{
    Cmd_config->setEnabled(true);
    FileDialog* dialog = m_platform.fileDialog;
    dialog->cancelError = true;
    // From here the handler ends at its first failure, cancelling included.
    attempt([&] {
        dialog->flags = 4;
        dialog->filter = QStringLiteral("All Files (*.*)|*.*|AVI Files (*.avi)|*.avi|mov Files(*.mov)|*.mov|"
                                        "mpg Files (*.mpg)|*.mpg|vob Files (*.vob)|*.vob");
        dialog->filterIndex = 2;
        dialog->showOpen(this);
        Text_video1->setText(dialog->fileName);
    });
}

void FrmConfig::applyClicked()
{
    if (m_question != Question::None) {
        qCDebug(lcLaunch) << "Apply clicked again while its question is under way: nothing more done";
        return;
    }
    // What is checked is what is stored, whatever is typed meanwhile.
    m_applyText.clear();
    attempt([&] { m_applyText = Text_video1->text(); });
    if (m_platform.existence)
        ask(Question::Apply, m_applyText.trimmed());
    else
        applyChecked(false);
}

void FrmConfig::applyChecked(bool exists)
{
    if (!exists) {
        attempt([&] {
            m_platform.messages->information(
                this, QStringLiteral("温馨提示："), QStringLiteral("视频文件不存在！请重新设置正确！"));
        });
        return;
    }

    bool saved = true;
    QString storedPath;
    QStringList written;
    attempt([&] { storedPath = ReadIniString("Config", "filename", ConfigPath); });
    attempt([&] {
        if (m_applyText != storedPath) {
            const QString path = m_applyText.trimmed();
            saved = WriteIniString("config", "filename", path, ConfigPath) != "0" && saved;
            written << QStringLiteral("filename=\"%1\"").arg(path);
        }
    });
    // A list with nothing selected counts as 0: a negative pause would stop
    // the loop for good.
    qint16 interval = 0;
    attempt([&] {
        showSelectedEntry(Combo_Loop_Minute);
        showSelectedEntry(Combo_Loop_Second);
    });
    attempt([&] {
        const int minutes = std::max(0, Combo_Loop_Minute->currentIndex());
        const int seconds = std::max(0, Combo_Loop_Second->currentIndex());
        interval = static_cast<qint16>(minutes * 60 + seconds);
    });
    attempt([&] {
        saved = WriteIniString("config", "looptime", QString::number(interval), ConfigPath) != "0" && saved;
        written << QStringLiteral("looptime=%1").arg(interval);
    });
    if (saved)
        qCInfo(lcLaunch).noquote()
            << QStringLiteral("Apply wrote %1 to \"%2\"").arg(written.join(QStringLiteral(", ")), ConfigPath);
    else
        qCWarning(lcLaunch).noquote() << QStringLiteral("Apply could not write %1 to \"%2\"; the player does not start")
                                             .arg(written.join(QStringLiteral(", ")), ConfigPath);
    if (!saved) {
        // The player would start with values other than the ones shown.
        // The box names the file that could not be written: the one beside
        // the program, or this account's own.
        attempt([&] {
            const bool besideProgram = ConfigPath == configPathIn(m_platform.programDir);
            m_platform.messages->information(this, QStringLiteral("温馨提示："),
                besideProgram ? QStringLiteral("设置无法保存！请检查程序所在的文件夹和其中的 videoconfig.ini "
                                               "是否可以写入，以及磁盘是否已满。")
                              : QStringLiteral("设置无法保存！请检查 %1 及其所在的文件夹是否可以写入，"
                                               "以及磁盘是否已满。")
                                    .arg(QDir::toNativeSeparators(ConfigPath)));
        });
        return;
    }
    attempt([&] { Cmd_config->setEnabled(false); });
    emit applied();
}

void FrmConfig::shutdownClicked()
{
    // The command is a setting; no shell ever sees it.
    QString command = ReadIniString("config", "shutdowncommand", ConfigPath);
    if (command.isEmpty()) {
#ifdef Q_OS_WIN
        command = QStringLiteral("shutdown -s -t 0");
#else
        command = QStringLiteral("systemctl poweroff");
#endif
    }
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty())
        return;
    const QString program = args.takeFirst();
    m_platform.processes->startDetached(program, args);
}

void FrmConfig::exitClicked()
{
    emit exitRequested();
}

void FrmConfig::logoClicked()
{
    QString address = ReadIniString("config", "homepage", ConfigPath);
    if (address.isEmpty())
        address = QString::fromUtf8(kHomePage);
    const QUrl url(address, QUrl::StrictMode);
    // Only a web page: anything else could open a file or a program.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        return;
    m_platform.urls->openUrl(url);
}

bool FrmConfig::keyPressed(int keyAscii)
{
    // Keys in a modal box opened from here (a message, the open dialog) are
    // the box's own: Escape dismisses it. Ending the program from inside it
    // would unload this window, and the box with it, while the box runs.
    if (keyAscii != 27 || QApplication::activeModalWidget())
        return false;
    emit exitRequested();
    return true;
}

void FrmConfig::closeEvent(QCloseEvent* event)
{
    // The owner unloads the window; with no window left the program ends.
    event->ignore();
    emit exitRequested();
}

void FrmConfig::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt on Wayland, drawing the window's frame itself (a compositor
    // without a decoration plugin), tells the compositor the size limits
    // of the window without the frame it learns of only after showing: the
    // compositor then shows the frame within the inside's size and cuts the
    // bottom row of buttons. Once the frame is known the limits are given
    // again, the frame now counted. (Seen with Qt 6.8 under kwin 6;
    // re-check on a Qt upgrade.)
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !isVisible() || !windowHandle())
        return;
    const QSize fixed = minimumSize();
    const QMargins frame = windowHandle()->frameMargins();
    if (fixed != maximumSize() || frame == m_frameOfLimits)
        return;
    m_frameOfLimits = frame;
    qCInfo(lcLaunch) << "the settings window's frame is drawn by the toolkit" << frame
                     << ": its size limits given again with it";
    // The toolkit sends the limits with the window's next size only: the
    // inside a row shorter for a moment, then its own size again.
    QTimer::singleShot(0, this, [this, fixed] {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(fixed - QSize(0, 1));
        QTimer::singleShot(50, this, [this, fixed] { setFixedSize(fixed); });
    });
}

bool FrmConfig::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        logoClicked();
        return true;
    }
    // Leaving a list, though not for its own drop-down.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        for (QComboBox* list : {Combo_Loop_Minute, Combo_Loop_Second}) {
            if (list && watched == list)
                showSelectedEntry(list);
        }
    }
    return QWidget::eventFilter(watched, event);
}
