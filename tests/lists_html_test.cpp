// The web page: self-contained, and what a browser shows of it is the text
// list. The page is loaded in headless Chromium and the text of its
// rendered document compared with the utf8 format, and it is laid out at a
// phone's width and a desktop's and measured there.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/lists_board.h"

namespace {
// The document as Chromium built it in a window `width` pixels wide; empty
// when Chromium cannot run here.
std::string renderedDocument(const std::string& page, int width = 1280) {
  return shellOutput("timeout 60 chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
                     "--hide-scrollbars --window-size=" + std::to_string(width) + ",900 "
                     "--user-data-dir=" + shq(page + ".profile") + " --dump-dom " + shq("file://" + page) +
                     " 2>/dev/null");
}

// Measures the laid-out page in the browser and leaves the figures in an
// element of the page that frames it: the viewport, the page's width, every
// element that reaches past the viewport or scrolls inside itself, and the
// width of each description block in columns of the entries' font.
const char* const MeasuringScript = R"(<script>
(function () {
  var vw = document.documentElement.clientWidth, wide = [], scrolling = [], blocks = [];
  document.querySelectorAll('body *').forEach(function (e) {
    var r = e.getBoundingClientRect();
    if (r.left < -0.5 || r.right > vw + 0.5) wide.push(e.tagName + '.' + e.className);
    if (e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1) scrolling.push(e.tagName + '.' + e.className);
  });
  var probe = document.createElement('div'), digits = document.createElement('span');
  probe.className = 'entry';
  digits.textContent = '0000000000';
  probe.appendChild(digits);
  document.body.appendChild(probe);
  var column = digits.getBoundingClientRect().width / 10;
  probe.remove();
  document.querySelectorAll('.text').forEach(function (e) {
    blocks.push(Math.round(e.getBoundingClientRect().width / column));
  });
  var out = document.createElement('div');
  out.id = 'measured';
  out.textContent = 'viewport=' + vw + ' page=' + document.documentElement.scrollWidth + ' wide=' + wide.join(',') +
      ' scrolling=' + scrolling.join(',') + ' blocks=' + blocks.join(',');
  parent.document.body.appendChild(out);
})();
</script>
)";

// The figures the script left, "" when it did not run.
std::string measured(const std::string& dom) {
  std::size_t at = dom.find("<div id=\"measured\">");
  if (at == std::string::npos) return "";
  at = dom.find('>', at) + 1;
  return dom.substr(at, dom.find("</div>", at) - at);
}

// The visible text of the document: headings, figures, each entry's line
// of name, size and date and its description block, the index entries and
// the total.
std::string visibleText(const ListsBoard& board, const std::string& dom) {
  writeFile(board.root + "/dom.html", dom);
  writeFile(board.root + "/text.py",
            "import html.parser, sys\n"
            "class Text(html.parser.HTMLParser):\n"
            "    def __init__(self):\n"
            "        super().__init__(); self.open = []; self.out = []; self.text = None\n"
            "    def handle_starttag(self, tag, attrs):\n"
            "        kind = dict(attrs).get('class', '') if tag == 'div' else tag\n"
            "        if kind in ('h1', 'h2', 'p', 'li', 'file', 'text'): self.text = ''; self.kind = kind\n"
            "    def handle_endtag(self, tag):\n"
            "        if tag in ('h1', 'h2', 'p', 'li', 'div') and self.text is not None:\n"
            "            self.out.append(('%s: ' % self.kind) + self.text); self.text = None\n"
            "    def handle_data(self, data):\n"
            "        if self.text is not None: self.text += data\n"
            "t = Text()\n"
            "with open(sys.argv[1], encoding='utf-8') as f: t.feed(f.read())\n"
            "sys.stdout.write('\\n'.join(t.out) + '\\n')\n");
  return shellOutput("cd " + shq(board.root) + " && python3 text.py dom.html 2>&1");
}

// An entry of the utf8 list as the page shows it: its columns on a line,
// then the description without the list's indent.
std::string pageEntry(const std::string& block) {
  constexpr std::size_t TextColumn = 33;
  std::string first = block.substr(0, block.find('\n')), offline = " (offline)", text;
  bool isOffline = first.size() > offline.size() && first.compare(first.size() - offline.size(), offline.size(), offline) == 0;
  if (isOffline) first.resize(first.size() - offline.size());
  std::string columns = first.substr(0, TextColumn);
  columns.erase(columns.find_last_not_of(' ') + 1);
  if (first.size() > TextColumn) text = first.substr(TextColumn);
  for (std::size_t at = block.find('\n'); at != std::string::npos; at = block.find('\n', at + 1)) {
    std::size_t end = block.find('\n', at + 1);
    std::string line = block.substr(at + 1 + TextColumn, end == std::string::npos ? end : end - at - 1 - TextColumn);
    text += (text.empty() ? "" : "\n") + line;
  }
  return "file: " + columns + (isOffline ? offline : "") + "\n" + (text.empty() ? "" : "text: " + text + "\n");
}

// What the page must show, from the utf8 list: the areas' two header lines
// as heading and figures, each entry as its line and block, the total.
std::string expectedText(const std::string& utf8, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string index, body, block;
  auto endBlock = [&] {
    if (!block.empty()) body += pageEntry(block);
    block.clear();
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line.rfind("\u2550", 0) == 0) {
      endBlock();
    } else if (line.rfind(" Area ", 0) == 0) {
      endBlock();
      index += "li: " + line.substr(1) + " (" + lines[i + 1].substr(1) + ")\n";
      body += "h2: " + line.substr(1) + "\np: " + lines[i + 1].substr(1) + "\n";
      ++i;
    } else if (i == 0 && line.rfind(" New files ", 0) == 0) {
      if (line.substr(1) != title) return "the title is " + line;
    } else if (line.rfind(" Total: ", 0) == 0) {
      endBlock();
      body += "p: " + line.substr(1) + "\n";
    } else if (line[0] != ' ') {
      endBlock();
      block = line;
    } else {
      block += "\n" + line;
    }
  }
  return "h1: " + title + "\n" + index + body;
}
}  // namespace

TEST(ListsHtml, ThePageIsSelfContainedAndFitsAPhone) {
  ListsBoard board;
  ExportRun run = runLists(board, "--list 1-3 --format html");
  ASSERT_EQ(run.status, 0);
  const std::string& page = run.out;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  for (const char* outside : {"<script", "src=", "http:", "https:", "url(", "@import", "<link"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_NE(page.find("<div class=\"entry offline\">\n<div class=\"file\">GONE.ARJ        0,005  01-01-00 (offline)</div>\n"
                      "<div class=\"text\">Not on the disk &amp; &lt;b&gt;escaped&lt;/b&gt; \"quoted\" \\ back</div>\n"),
            std::string::npos);
  EXPECT_EQ(page.find("<pre"), std::string::npos) << "no entry scrolls in a box of its own";
  for (const char* scrolls : {"overflow:", "overflow-x", "overflow-y", "white-space:pre}", "nowrap"})
    EXPECT_EQ(page.find(scrolls), std::string::npos) << scrolls;
  EXPECT_NE(page.find("<a href=\"#area-2\">Area 2: Utilit\u00e4ten &amp; Tools</a>"), std::string::npos);
  EXPECT_NE(page.find("<section id=\"area-2\">"), std::string::npos);
}

TEST(ListsHtml, ChromiumShowsWhatTheTextListShows) {
  ListsBoard board;
  const struct {
    const char* options;
    const char* title;
  } cases[] = {
      {"--list 1-3", "File list"},
      {"--list 1,2,3,5 --new 10 --sort name", "New files of the last 10 days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ExportRun page = runLists(board, std::string(c.options) + " --format html");
    ExportRun utf8 = runLists(board, std::string(c.options) + " --format utf8");
    ASSERT_EQ(page.status, 0);
    std::string path = board.root + "/page.html";
    writeFile(path, page.out);
    std::string dom = renderedDocument(path);
    if (dom.find("<html") == std::string::npos) GTEST_SKIP() << "Chromium does not start here";
    EXPECT_EQ(visibleText(board, dom), expectedText(utf8.out, c.title));
  }
}

TEST(ListsHtml, APhoneShowsEachEntryInFortyFourColumnsWithoutScrolling) {
  ListsBoard board;
  // A line of the listing's full 44 columns, a word longer than a phone's
  // line, and an entry without a description.
  writeFile(board.root + "/FILES/NEW/dozidod.avo",
            entry("FULL.ZIP", "1,234,567", "01-01-95", std::string(44, '\xDB') + "\r\n") +
                "\x02" + std::string(90, 'W') + "\x02 12 times downloaded\r\n" +
                entry("BARE.ZIP", "0,100", "01-01-95", "\r\n") + entry("SHORT.ZIP", "0,100", "01-01-95", "Short\r\n"));
  ExportRun run = runLists(board, "--list all --format html");
  ASSERT_EQ(run.out.rfind("<!DOCTYPE html>", 0), 0u);
  std::string page = run.out, framed;
  page.insert(page.rfind("</body>"), MeasuringScript);
  for (char c : page) framed += c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
  const std::string blocks = "blocks=" + [] {
    std::string all;
    for (int i = 0; i < 9; ++i) all += std::string(all.empty() ? "" : ",") + "44";
    return all;
  }();
  for (int width : {390, 1280}) {
    SCOPED_TRACE(width);
    // A frame of the phone's width: a browser window is never that narrow.
    std::string path = board.root + "/framed-" + std::to_string(width) + ".html";
    writeFile(path, "<!DOCTYPE html>\n<html><body style=\"margin:0\"><iframe style=\"border:0;width:" +
                        std::to_string(width) + "px;height:900px\" srcdoc=\"" + framed + "\"></iframe></body></html>\n");
    std::string dom = renderedDocument(path, 1400);
    if (dom.find("<html") == std::string::npos) GTEST_SKIP() << "Chromium does not start here";
    std::string figures = measured(dom);
    ASSERT_NE(figures, "") << "the measuring script did not run";
    std::string size = "viewport=" + std::to_string(width) + " page=" + std::to_string(width) + " ";
    EXPECT_EQ(figures.substr(0, size.size()), size) << figures;
    EXPECT_NE(figures.find(" wide= scrolling= "), std::string::npos) << figures;
    EXPECT_NE(figures.find(blocks), std::string::npos) << figures;
  }
}
