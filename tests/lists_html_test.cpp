// The web page: self-contained, and what a browser shows of it is the text
// list. The page is loaded in headless Chromium and the text of its
// rendered document compared with the utf8 format.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/lists_board.h"

namespace {
// The document as Chromium built it; empty when Chromium cannot run here.
std::string renderedDocument(const std::string& page) {
  return shellOutput("timeout 60 chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
                     "--user-data-dir=" + shq(page + ".profile") + " --dump-dom " + shq("file://" + page) +
                     " 2>/dev/null");
}

// The visible text of the document, one line per line: headings, figures,
// each entry's block, the index entries and the total.
std::string visibleText(const ListsBoard& board, const std::string& dom) {
  writeFile(board.root + "/dom.html", dom);
  writeFile(board.root + "/text.py",
            "import html.parser, sys\n"
            "class Text(html.parser.HTMLParser):\n"
            "    def __init__(self):\n"
            "        super().__init__(); self.open = []; self.out = []; self.text = None\n"
            "    def handle_starttag(self, tag, attrs):\n"
            "        if tag in ('h1', 'h2', 'p', 'pre', 'li'): self.text = ''\n"
            "    def handle_endtag(self, tag):\n"
            "        if tag in ('h1', 'h2', 'p', 'pre', 'li') and self.text is not None:\n"
            "            self.out.append(('%s: ' % tag) + self.text); self.text = None\n"
            "    def handle_data(self, data):\n"
            "        if self.text is not None: self.text += data\n"
            "t = Text()\n"
            "with open(sys.argv[1], encoding='utf-8') as f: t.feed(f.read())\n"
            "sys.stdout.write('\\n'.join(t.out) + '\\n')\n");
  return shellOutput("cd " + shq(board.root) + " && python3 text.py dom.html 2>&1");
}

// What the page must show, from the utf8 list: the areas' two header lines
// as heading and figures, each entry as one block, the total.
std::string expectedText(const std::string& utf8, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string index, body, block;
  auto endBlock = [&] {
    if (!block.empty()) body += "pre: " + block + "\n";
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
  EXPECT_NE(page.find("Not on the disk &amp; &lt;b&gt;escaped&lt;/b&gt; \"quoted\" \\ back (offline)</pre>"),
            std::string::npos);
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
