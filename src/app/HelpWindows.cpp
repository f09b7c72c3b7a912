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
    close->addButton(U("关闭"), QDialogButtonBox::RejectRole);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addWidget(close);
    resize(720, 560);
    hex::CentreOnScreen(this);
}

QString TFrmTxtHelp::UsageText() {
    return U(R"(一、起卦之前
  在右侧输入区填写求测人的姓名、出生年份和所问之事，再从“用神”列表中选出所问之事的用神（不清楚时可选“自动”，软件按所问之事的类别给出常用的用神）。起卦的时间默认是当前时间，点击“时间”按钮可以改成问事的时间和地点；勾选真太阳时后，时间会按所在地的经度校正。

二、起卦
  点击“起卦”按钮，按默认的起卦方式打开起卦窗口；没有设置默认方式时，会先让您选择一种方式：摇钱（三枚铜钱摇六次）、时间起卦或终身卦、卦名起卦、数字起卦、汉字起卦、自选八卦、随机起卦、主卦变卦、三数起卦。在起卦窗口中勾选“默认”，以后点击“起卦”就直接用这种方式。右上角的“速”按钮一键按设置随机或按当前时间起卦。

三、排盘与重排
  起卦成功后，“解卦分析”页显示排盘文字：四柱、旬空、卦宫、纳甲、六亲、六神、世应、伏神、变卦、互卦、错卦、综卦、旺衰、神煞和用神分析。修改了姓名、所问之事、用神或时间后，点击“布卦”用当前的卦重新排盘，不必重新起卦。界面下方的十二个按钮按财运、出行、家宅、疾病、天气、考学、生意、婚姻、失物、官讼、阴宅等类别给出断语。

四、卦图的点击
  “六爻梅花”页用图画出卦。单击卦图右上角的颜色方式按钮切换颜色；单击某一爻（本爻、变爻或伏神）选中它，图上标出它与其它各爻的冲、合、三合、三会，下方显示这一爻的说明；再次单击这一爻取消选择。用菜单“放大排盘字体”“缩小排盘字体”缩放卦图，按住鼠标可以拖动卦图。

五、案例
  点击“存新”把当前的卦保存为新案例（选择类别），打开的旧案例点击“存旧”保存修改；左侧的案例树按类别或列表显示全部案例，可以按时间或姓氏排序。双击案例打开它，右键菜单可以移动或删除。评语框中的文字随案例一起保存。“文件”菜单提供备份、恢复、导入、导出、压缩和删除全部案例。

六、其它功能
  · 条件查找、关键字查找和按卦象条件查找（已存案例、随机起卦、按时间扫描）；
  · 解释程序：用 Lua 脚本读取当前的卦，输出自己的分析；
  · 万年历、易经卦爻辞、河洛图像、先天后天八卦图、六爻断语、小六壬、诸葛神数、灵棋经；
  · 排盘文字与卦图的保存和打印；
  · 语音助手：把鼠标停在文字框上，由语音助手朗读其中的文字。
)");
}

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
    WebPan->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebPan);
    resize(820, 640);
    hex::CentreOnScreen(this);
}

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
    if (ext != QLatin1String("txt") && ext != QLatin1String("rtf")) return false;
    std::string bytes;
    if (!hex::readFileBytes(path.toStdString(), bytes)) return false;
    if (ext == QLatin1String("rtf")) {
        chartui::SetRtfText(WebPan->document(), bytes);
    } else {
        WebPan->setPlainText(QString::fromStdString(hex::decodeText(bytes)));
    }
    return true;
}
