#!/usr/bin/python3
"""The explorer in a real browser: Debian's headless Chromium, driven by
Selenium through chromedriver, opens the page that `kivo-learn serve` serves
for a tree merged from tests/data/explorer_games.pgn, clicks 1.e4 and then
1...e5, and checks the moves, games, results and book shares shown against
`kivo-learn show`; then the same in the page `kivo-learn html` writes. A
screenshot of each is kept (explorer-serve.png, explorer-html.png).

    tools/ci/explorer_browser_check.py [--out DIR] [BUILD]

BUILD is the build directory (default build), DIR where the screenshots go
(default BUILD). Chromium and chromedriver are found on the PATH, or given
by CHROMIUM and CHROMEDRIVER. Needs Debian's chromium, chromium-driver and
python3-selenium.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
GAMES = os.path.join(HERE, "..", "..", "tests", "data", "explorer_games.pgn")


def find(setting, names):
    path = os.environ.get(setting)
    for name in ([path] if path else names):
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"explorer check: no {' or '.join(names)} found (set {setting}, or apt-get install chromium chromium-driver)")


def shown(learn, moves):
    """kivo-learn show's table: {san: (games, won, drawn, lost, book)}, and whether White is to move."""
    out = subprocess.run([learn, "show", "learn.dat"] + moves, capture_output=True, text=True, check=True).stdout
    rows = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) == 9 and f[2].lstrip("-").isdigit() and f[4].isdigit():
            won, drawn, lost = int(f[4]), int(f[5]), int(f[6])
            rows[f[0]] = (won + drawn + lost, won, drawn, lost, f[8])
    white = " w " in out.splitlines()[0]
    return rows, white


def page_rows(driver):
    rows = {}
    for tr in driver.find_elements(By.CSS_SELECTOR, "#rows tr.move"):
        cells = tr.find_elements(By.CSS_SELECTOR, "div.bar > div")
        counts = [int(c.get_attribute("title").split(": ")[1].split(" ")[0].replace(",", "")) for c in cells]
        shown_games = int(driver.execute_script(
            "return arguments[0].querySelector('td.games').firstChild.textContent", tr).replace(",", ""))
        book = tr.find_element(By.CSS_SELECTOR, "td.book").text
        rows[tr.get_attribute("data-san")] = (shown_games, counts, book)
    return rows


def compare(driver, learn, moves, where):
    expected, white = shown(learn, moves)
    got = page_rows(driver)
    problems = []
    if set(got) != set(expected):
        problems.append(f"moves shown {sorted(got)}, kivo-learn show lists {sorted(expected)}")
    for san, (games, won, drawn, lost, book) in expected.items():
        if san not in got:
            continue
        g, (w, d, b), shown_book = got[san]
        want = (won, drawn, lost) if white else (lost, drawn, won)
        if g != games or (w, d, b) != want or shown_book != book:
            problems.append(f"{san}: page {g} games W/D/B {w}/{d}/{b} book {shown_book}, "
                            f"show {games} games W/D/B {want[0]}/{want[1]}/{want[2]} book {book}")
    status = driver.find_element(By.ID, "status").text
    side = "White to move" if white else "Black to move"
    if side not in status:
        problems.append(f"the status says {status!r}, not {side}")
    for p in problems:
        print(f"explorer check ({where}, after {' '.join(moves) or 'the start'}): {p}")
    if not problems:
        print(f"{where}: after {' '.join(moves) or 'the start'}: {len(got)} moves agree with kivo-learn show")
    return not problems


def click_move(driver, san, ply):
    driver.find_element(By.CSS_SELECTOR, f'#rows tr.move[data-san="{san}"]').click()
    WebDriverWait(driver, 10).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ply") == str(ply))
    line = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "#line a[data-ply]")]
    if line[-1:] != [san]:
        print(f"explorer check: the line shows {line} after clicking {san}")
        return False
    return True


def walk(driver, learn, where, screenshot):
    WebDriverWait(driver, 10).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ply") == "0")
    ok = compare(driver, learn, [], where)
    ok = click_move(driver, "e4", 1) and compare(driver, learn, ["e4"], where) and ok
    ok = click_move(driver, "e5", 2) and compare(driver, learn, ["e4", "e5"], where) and ok
    summary = driver.find_element(By.ID, "summary").text
    if "10 games" not in summary:
        print(f"explorer check ({where}): the summary reads {summary!r}")
        ok = False
    driver.save_screenshot(screenshot)
    for entry in driver.get_log("browser"):
        if entry.get("level") == "SEVERE":
            print(f"explorer check ({where}): the browser reports {entry.get('message')}")
            ok = False
    return ok


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--out", default=None)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out or build)
    kivo, learn = os.path.join(build, "kivo"), os.path.join(build, "kivo-learn")
    chromium = find("CHROMIUM", ["chromium", "chromium-browser", "google-chrome"])
    chromedriver = find("CHROMEDRIVER", ["chromedriver"])
    work = tempfile.mkdtemp(prefix="kivo-explorer-")
    server = None
    driver = None
    ok = False
    try:
        os.chdir(work)
        shutil.copy(GAMES, "games.pgn")
        subprocess.run([kivo], input="merge games.pgn\nquit\n", capture_output=True, text=True, check=True, timeout=60)
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1280,860",
                     "--user-data-dir=" + os.path.join(work, "profile")]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox does not run as root
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service(chromedriver), options=options)
        server = subprocess.Popen([learn, "serve", "learn.dat", "--port", "0"], stdout=subprocess.PIPE, text=True)
        first = server.stdout.readline()
        url = first.split("open ")[1].split(" ")[0]
        driver.get(url)
        ok = walk(driver, learn, "served page", os.path.join(out, "explorer-serve.png"))
        subprocess.run([learn, "html", "learn.dat", "-o", "tree.html", "--plies", "6"], check=True, capture_output=True)
        driver.get("file://" + os.path.join(work, "tree.html"))
        ok = walk(driver, learn, "html export", os.path.join(out, "explorer-html.png")) and ok
    finally:
        if driver:
            driver.quit()
        if server:
            server.terminate()
            server.wait()
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)
    print("explorer check: " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
