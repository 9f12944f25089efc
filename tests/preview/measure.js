// Appended to a copy of a preview by the browser test: measures where every
// character of every sheet was drawn and writes the boxes into the page as
// JSON, which `chromium --dump-dom` then prints. It changes nothing that is
// drawn, so the same run prints the page and takes its screenshot. Command marks (class "cmd")
// are left out: they are drawn on the screen only, never printed.
(function () {
  "use strict";
  var looks = [];
  function lookOf(el) {
    var s = getComputedStyle(el);
    var look = [s.fontWeight, s.fontStyle, s.textDecorationLine, s.textDecorationStyle, s.textDecorationThickness,
                s.verticalAlign, s.fontSize, s.position === "relative" ? s.top : "", s.color,
                s.backgroundColor].join("|");
    var i = looks.indexOf(look);
    if (i < 0) { looks.push(look); i = looks.length - 1; }
    return i;
  }
  function skipped(el, sheet) {
    for (; el && el !== sheet; el = el.parentElement) {
      if (el.classList.contains("cmd")) return true;
      if (getComputedStyle(el).display === "none") return true;
    }
    return false;
  }
  var sheets = [];
  var range = document.createRange();
  document.querySelectorAll(".sheet").forEach(function (sheet) {
    var box = sheet.getBoundingClientRect();
    var chars = [];
    var walk = document.createTreeWalker(sheet, NodeFilter.SHOW_TEXT);
    for (var node = walk.nextNode(); node; node = walk.nextNode()) {
      var el = node.parentElement;
      if (skipped(el, sheet)) continue;
      // A character in a box of its own takes the look of the text around it.
      var styled = el;
      while (styled.classList.contains("w") && styled.parentElement) styled = styled.parentElement;
      var look = lookOf(styled);
      // The row is the line's: superscripts and subscripts stand a little
      // above or below the middle of their row.
      var block = el;
      while (getComputedStyle(block).display.indexOf("inline") === 0 && block.parentElement) block = block.parentElement;
      var lineBox = block.getBoundingClientRect();
      var middle = (lineBox.top + lineBox.bottom) / 2;
      var data = node.data;
      for (var i = 0; i < data.length; ) {
        var cp = data.codePointAt(i);
        var n = cp > 0xFFFF ? 2 : 1;
        range.setStart(node, i);
        range.setEnd(node, i + n);
        var r = range.getBoundingClientRect();
        if (r.width > 0 || r.height > 0) {
          chars.push([String.fromCodePoint(cp), r.left - box.left, middle - box.top, r.width, look]);
        }
        i += n;
      }
    }
    var marks = [];
    sheet.querySelectorAll(".cmd").forEach(function (mark) {
      var r = mark.getBoundingClientRect();
      var texts = [];
      mark.querySelectorAll("span").forEach(function (t) { texts.push(t.textContent); });
      marks.push({texts: texts, middle: (r.top + r.bottom) / 2 - box.top, right: r.right - box.left});
    });
    sheets.push({top: box.top + window.scrollY, left: box.left, width: box.width, height: box.height,
                 chars: chars, marks: marks});
  });
  // The check box hides the marks.
  function shownMarks() {
    return Array.prototype.filter.call(document.querySelectorAll(".cmd"),
                                       function (m) { return m.getClientRects().length > 0; }).length;
  }
  var toggle = document.getElementById("show-commands");
  var marksShown = shownMarks(), marksHidden = -1;
  if (toggle) {
    toggle.checked = false;
    marksHidden = shownMarks();
    toggle.checked = true;
  }
  var out = {
    sheets: sheets,
    looks: looks,
    marksShown: marksShown,
    marksHidden: marksHidden,
    width: document.documentElement.scrollWidth,
    height: document.documentElement.scrollHeight,
    inch: (function () {
      var probe = document.createElement("div");
      probe.style.cssText = "position:absolute;width:1in;height:1in;visibility:hidden";
      document.body.appendChild(probe);
      var w = probe.getBoundingClientRect().width;
      probe.remove();
      return w;
    })()
  };
  // An attribute, which changes nothing that is drawn or printed.
  document.documentElement.setAttribute("data-mrxt-measured", JSON.stringify(out));
})();
