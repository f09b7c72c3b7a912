/*
 * Provides two help dialogs. TFrmTxtHelp shows fixed usage and history texts in two read-only
 * tabs. TFrmHtml shows one file in a text browser: .html and .htm as a source, .rtf through
 * chartui::SetRtfText, and .txt after hex::decodeText. Shows answers which of these types Navigate
 * can load, so callers can send any other file elsewhere before opening the window. Navigate
 * reports false for unknown types and for files it cannot read.
 */
#include "app/HelpWindows.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <string>

#include "chart/ui/RtfTextDocument.h"
#include "common/TextUtil.h"
#include "ui/WindowPlacement.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }

// Plain text, so no markup in the text is interpreted. Links do not navigate away from the text,
// and the page gets its parent when addTab reparents it.
QTextBrowser* readOnlyPage(const QString& text) {
    auto* page = new QTextBrowser;
    page->setOpenLinks(false);
    page->setPlainText(text);
    return page;
}
}  // namespace

// ---------------------------------------------------------------------------

TFrmTxtHelp::TFrmTxtHelp(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFrmTxtHelp"));
    setWindowTitle(U("软件帮助"));
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(readOnlyPage(UsageText()), U("使用说明"));
    Pages->addTab(readOnlyPage(HistoryText()), U("升级改进历史"));
    auto* close = new QDialogButtonBox(this);
    // The only button has the reject role, so it closes the dialog through reject().
    close->addButton(U("关闭"), QDialogButtonBox::RejectRole);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addWidget(close);
    resize(720, 560);
    hex::CentreOnScreen(this);
}

// Fixed text in UTF-8; the usage tab shows it as plain text.
QString TFrmTxtHelp::UsageText() {
    return U(R"(一、起卦之前
  在右侧输入区填写求测人、生年和占问事宜，再从“用神”列表中选出所问之事的用神：五种六亲爻，或直接选世爻、应爻、初爻到上爻中的某一爻。起卦的时间默认是当前时间，点击“时间”按钮可以改成问事的时间和地点；在“排盘设置”的“使用时间”中选“真太阳时”或“地方时”后，时间会按所在地的经度校正。

二、起卦
  点击“起卦”按钮，按默认的起卦方式打开起卦窗口；没有设置默认方式时，会先让您选择一种方式：铜钱摇卦、时间起卦（含终身卦）、卦名起卦、数字起卦、汉字起卦、其它方式（自选上卦和下卦）、随机起卦、主变起卦、三数起卦。在起卦窗口中勾选“默认起卦”，以后点击“起卦”就直接用这种方式；取消勾选，下次又会先让您选择。“时间”按钮旁边的“速”按钮一键按设置随机或按当前时间起卦。

三、排盘与重排
  起卦成功后，“解卦分析”页显示排盘文字。六爻版式写出四柱、卦身、旬空、卦名与卦宫、六神、六亲与纳甲、世应、伏神（卦中缺少的六亲）、变卦和神煞，接着是爻像解析（用神、原神、忌神、世爻、定应期、吉神凶煞）；梅花版式写出主卦、互卦、变卦、错卦、综卦和体用生克。两种版式都附有易经卦爻辞、六十四金钱课、卦象解说和六爻古断。版式用评语框右边的“六爻”“梅花”切换。修改了求测人、占问事宜、用神或时间后，点击“布卦”用当前的卦重新排盘，不必重新起卦。右侧输入区下部的十二个按钮中，“解释”给出排盘文字中从爻像解析（梅花版式为卦像解析）起的分析，其余十一个按财运、行人、住宅、疾病、天气、考学、生意、婚姻、失物、官讼、阴宅给出断语，结果显示在按钮下方的文字框中。

四、卦图的点击
  “六爻梅花”页用图画出卦。单击卦图右上角的颜色方式按钮切换颜色；单击某一爻（本爻、变爻或伏神）选中它，图上标出它与其它各爻的冲、合、三合、三会，卦的下方显示这一爻的说明；再次单击这一爻取消选择。用菜单“选项”中的“放大排盘字体”“缩小排盘字体”缩放卦图，按住鼠标可以拖动卦图。

五、案例
  点击“存新”把当前的卦保存为新案例（选择类别），打开的旧案例点击“存旧”保存修改；左侧的案例树按类别或列表显示案例，可以按时间或姓氏排序。双击案例打开它，右键菜单可以查看、移动或删除案例。评语框中的文字随案例一起保存。“文件”菜单提供还原、备份、删除全部案例、整理数据以及导入导出。

六、其它功能
  · 案例树右键菜单的“条件查找”“模糊查找”，案例树下方的“搜索爻卦”（在已存案例、随机起卦或按时间起卦中找卦象）；
  · 解释程序：用 Lua 脚本读取当前的卦，输出自己的分析；
  · 万年历、易经卦爻辞、河洛图像、先天后天八卦图、六爻断语、古代杂占、六壬时课、诸葛神数、灵棋经、反推八字；
  · 排盘文字与卦图的保存和打印；
  · 语音助手：在朗读器中按 Ctrl+P 后，把鼠标停在本软件的文字框上几秒钟，朗读器取到其中的文字，再点朗读按钮。
)");
}

// Fixed text for the history tab.
QString TFrmTxtHelp::HistoryText() {
    return U(R"(3.9（2026年12月）
  · 案例树在后台加载全部案例，窗口不再停顿；
  · 新增解释程序、万年历、各种工具窗口和语音助手；
  · 启动小知识、帮助文档和命理资料。

3.8（2026年11月）
  · 卦图点击、颜色方式和缩放；
  · 十一类断语；
  · 案例库改用 SQLite 数据库，支持备份、恢复、导入、导出和压缩。

3.7（2026年10月）
  · 天文历法：按太阳和月亮的位置计算节气与朔日，支持真太阳时；
  · 九种起卦方式与一键速排。
)");
}

// ---------------------------------------------------------------------------

TFrmHtml::TFrmHtml(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFrmHtml"));
    setWindowTitle(U("命理知识"));
    WebPan = new QTextBrowser(this);
    WebPan->setObjectName(QStringLiteral("WebPan"));
    // Links to external URLs open in the system's browser; local links load inside this window.
    WebPan->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebPan);
    resize(820, 640);
    hex::CentreOnScreen(this);
}

// Must list exactly the types that Navigate loads, since callers open the window only when this
// returns true.
bool TFrmHtml::Shows(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("html") || ext == QLatin1String("htm") ||
           ext == QLatin1String("txt") || ext == QLatin1String("rtf");
}

bool TFrmHtml::Navigate(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) {
        // As a source, so relative links and pictures of the page resolve.
        WebPan->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
        return true;
    }
    // Any other type loads nothing and reports false.
    if (ext != QLatin1String("txt") && ext != QLatin1String("rtf")) return false;
    std::string bytes;
    // A read failure leaves the window empty and reports false, which callers turn into a message.
    if (!hex::readFileBytes(path.toStdString(), bytes)) return false;
    if (ext == QLatin1String("rtf")) {
        chartui::SetRtfText(WebPan->document(), bytes);
    } else {
        // The raw bytes are turned into text by hex::decodeText before they are shown as plain
        // text.
        WebPan->setPlainText(QString::fromStdString(hex::decodeText(bytes)));
    }
    return true;
}
