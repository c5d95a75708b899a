// Draws the report from the JSON data beside it. Every text from the data is put on the
// page with textContent or as a property value, never as markup, and through visible():
// names and messages come from the scanned tree and the service, and a bidirectional
// control in one would reorder what is shown ("abc\u202Egnp.py" would read
// "abcyp.png"), so each control is shown as its escape, as the terminal shows other
// controls. The elements that hold such texts isolate them (report.css), so that a
// right-to-left name cannot move what stands beside it either.
(function () {
  'use strict';

  var data = JSON.parse(document.getElementById('kavelo-data').textContent);
  var FIELDS = 6;  // file, line, column, severity, rule, message
  var findings = data.findings;
  var findingCount = findings.length / FIELDS;
  var severities = data.severities;
  var rules = data.rules;
  // Each message is its shape's fixed texts with the varying parts between them.
  var messages = data.messages.map(function (m) {
    var fixed = data.shapes[m[0]];
    var text = fixed[0];
    for (var i = 1; i < fixed.length; i++) text += String(m[i]) + fixed[i];
    return text;
  });

  var BIDI_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;
  function visible(text) {
    return String(text).replace(BIDI_CONTROLS, function (c) {
      return '\\u' + c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0');
    });
  }

  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function byId(id) { return document.getElementById(id); }
  // One formatter for all: toLocaleString makes a new one on every call, which costs
  // seconds over the thousands of numbers a large tree shows.
  var numberFormat = new Intl.NumberFormat('en-US');
  function formatInt(n) { return numberFormat.format(n); }
  // The context windows the tokens are measured against (as `kavelo context` has them),
  // and the smallest that holds a count whole.
  var WINDOWS = [['8k', 8192], ['32k', 32768], ['128k', 128000], ['200k', 200000], ['1M', 1000000]];
  function smallestWindow(tokens) {
    for (var w = 0; w < WINDOWS.length; w++) if (tokens <= WINDOWS[w][1]) return WINDOWS[w][0];
    return 'none';
  }
  function scoreClass(score) { return score >= 80 ? 'good' : score >= 60 ? 'fair' : 'poor'; }
  // The terminal's bands (red below 60, yellow to 79, green from 80) with steps inside
  // each, so that a tree whose files score between 80 and 100 is not one flat green.
  function scoreColour(score) {
    var s = Math.max(0, Math.min(100, score));
    var hue = s < 60 ? s * 0.5 : s < 80 ? 38 + (s - 60) : 80 + (s - 80) * 2.5;
    var light = s < 80 ? 42 : 46 - (s - 80) * 0.6;
    return 'hsl(' + Math.round(hue) + ', 58%, ' + Math.round(light) + '%)';
  }

  // ---- the tree of folders and files ----
  // A file weighs its lines (at least one, so that a file of unknown size still shows);
  // a folder's score is the line-weighted mean of the files below it.
  function newNode(name, path, parent, isDir) {
    return { name: name, path: path, parent: parent, dir: isDir, children: isDir ? [] : null,
             byName: isDir ? new Map() : null, lines: 0, weight: 0, weighted: 0,
             tokens: 0, tokenWeight: 0, uncounted: 0, closure: null,
             counts: new Array(severities.length).fill(0), total: 0, fileCount: 0 };
  }
  var root = newNode(data.root === '/' ? '/' : data.root.split('/').pop() || data.root, '', null, true);
  var fileNodes = [];
  data.files.forEach(function (path, i) {
    var parts = path.split('/');
    var folder = root;
    for (var p = 0; p < parts.length - 1; p++) {
      var next = folder.byName.get(parts[p]);
      if (!next || !next.dir) {
        next = newNode(parts[p], parts.slice(0, p + 1).join('/'), folder, true);
        folder.byName.set(parts[p], next);
        folder.children.push(next);
      }
      folder = next;
    }
    var file = newNode(parts[parts.length - 1], path, folder, false);
    file.lines = data.lines[i];
    file.score = data.scores[i];
    file.weight = Math.max(1, file.lines);
    // Tokens are null where they were not counted (a resumed scan).
    var tokens = data.tokens ? data.tokens[i] : null;
    file.tokens = tokens === null || tokens === undefined ? 0 : tokens;
    file.uncounted = tokens === null || tokens === undefined ? 1 : 0;
    file.tokenWeight = Math.max(1, file.tokens);
    file.closure = data.imports ? data.imports[i] : null;
    file.index = i;
    folder.children.push(file);
    fileNodes.push(file);
  });
  for (var k = 0; k < findingCount; k++) {
    var f = fileNodes[findings[k * FIELDS]];
    f.counts[findings[k * FIELDS + 3]]++;
    f.total++;
  }
  // Sums up from the leaves; an explicit stack, as a tree may be deep.
  (function sumUp() {
    var order = [];
    var stack = [root];
    while (stack.length) {
      var n = stack.pop();
      order.push(n);
      if (n.dir) for (var c = 0; c < n.children.length; c++) stack.push(n.children[c]);
    }
    for (var i = order.length - 1; i >= 0; i--) {
      var node = order[i];
      if (!node.dir) {
        node.weighted = node.score * node.weight;
        node.fileCount = 1;
      } else {
        node.score = node.weight > 0 ? Math.floor(node.weighted / node.weight) : 0;
        node.children.sort(function (a, b) { return b.weight - a.weight || (a.name < b.name ? -1 : 1); });
      }
      var up = node.parent;
      if (up) {
        up.lines += node.lines;
        up.weight += node.weight;
        up.tokens += node.tokens;
        up.tokenWeight += node.tokenWeight;
        up.uncounted += node.uncounted;
        up.weighted += node.weighted;
        up.total += node.total;
        up.fileCount += node.fileCount;
        for (var s = 0; s < node.counts.length; s++) up.counts[s] += node.counts[s];
      }
    }
  })();

  // ---- scores and counts ----
  function drawOverview() {
    var n = fileNodes.length;
    byId('root-path').textContent = visible(data.root);
    document.title = 'kavelo report: ' + visible(data.root);
    var sum = 0;
    fileNodes.forEach(function (f) { sum += f.score; });
    var mean = n ? Math.floor(sum / n) : 0;
    var weighted = root.score;
    var meanEl = byId('score-mean');
    var linesEl = byId('score-lines');
    meanEl.textContent = n ? String(mean) : '-';
    linesEl.textContent = n ? String(weighted) : '-';
    if (n) {
      meanEl.parentNode.classList.add(scoreClass(mean));
      linesEl.parentNode.classList.add(scoreClass(weighted));
    }
    byId('total-lines').textContent = formatInt(root.lines);
    // A run that counted no tokens (a resumed scan) shows none of them.
    var counted = root.uncounted < n;
    byId('tokens-card').hidden = !counted;
    byId('size-by').hidden = !counted;
    byId('total-tokens').textContent = n ? formatInt(root.tokens) + (root.uncounted ? '+' : '') : '-';
    byId('token-encoding').textContent = data.encoding || '';
    byId('token-window').textContent = root.uncounted ? 'unknown (some files were not counted)' :
      smallestWindow(root.tokens);
    byId('total-files').textContent = formatInt(n);
    byId('finding-total').textContent = formatInt(findingCount);
    var list = byId('severity-counts');
    severities.forEach(function (s, i) {
      var item = el('li');
      item.dataset.severity = s;
      item.appendChild(el('span', 'count', formatInt(root.counts[i])));
      item.appendChild(document.createTextNode(' ' + visible(s)));
      list.appendChild(item);
    });
    var sentence;
    if (!n) {
      sentence = 'No files were scanned.';
    } else {
      sentence = 'The overall score is the plain mean of the files\u2019 scores, the figure the terminal ' +
        'summary prints: every file counts the same, so thirty one-line files can lift a score of 90 to 97. ' +
        'Weighted by lines of code, each file counts as much as it is long, which says more about the ' +
        'code people actually read.';
      if (mean !== weighted) {
        sentence += ' Here the weighted score is ' + Math.abs(mean - weighted) + ' point' +
          (Math.abs(mean - weighted) === 1 ? '' : 's') + (weighted < mean ? ' lower.' : ' higher.');
      }
    }
    byId('score-sentence').textContent = sentence;
  }

  // ---- a list that renders only the rows in view ----
  // Tens of thousands of rows as elements would make every filter and scroll slow; a
  // fixed row height lets the list keep as many elements as fit on the screen.
  var ROW = 24;
  var VIEW = 420;
  function VirtualList(container, headCells, rowClass) {
    this.head = el('div', 'vhead');
    this.body = el('div', 'vbody');
    this.space = el('div', 'vspace');
    this.body.appendChild(this.space);
    container.appendChild(this.head);
    container.appendChild(this.body);
    this.rows = [];
    this.count = 0;
    this.fill = null;
    this.rowClass = rowClass;
    this.cells = headCells;
    var self = this;
    this.body.addEventListener('scroll', function () { self.render(); }, { passive: true });
  }
  VirtualList.prototype.setCount = function (count, fill) {
    this.count = count;
    this.fill = fill;
    this.space.style.height = (count * ROW) + 'px';
    // A short list takes the room of its rows, a long one scrolls.
    this.body.style.height = Math.min(VIEW, Math.max(1, count) * ROW) + 'px';
    if (this.body.scrollTop > count * ROW) this.body.scrollTop = 0;
    this.render();
  };
  VirtualList.prototype.render = function () {
    var first = Math.floor(this.body.scrollTop / ROW);
    var visible = Math.ceil((this.body.clientHeight || VIEW) / ROW) + 1;
    var last = Math.min(this.count, first + visible);
    var needed = Math.max(0, last - first);
    while (this.rows.length < needed) {
      var row = el('div', 'vrow');
      for (var c = 0; c < this.cells; c++) row.appendChild(el('span'));
      this.space.appendChild(row);
      this.rows.push(row);
    }
    for (var i = 0; i < this.rows.length; i++) {
      var r = this.rows[i];
      if (i < needed) {
        r.style.display = '';
        r.style.top = ((first + i) * ROW) + 'px';
        this.fill(r, first + i);
      } else {
        r.style.display = 'none';
      }
    }
  };

  // ---- the treemap ----
  var view = root;
  // What the rectangles' areas stand for: lines, or the tokens a model reads.
  var sizeBy = 'lines';
  function area(node) { return sizeBy === 'tokens' ? node.tokenWeight : node.weight; }
  function bySize(a, b) { return area(b) - area(a) || (a.name < b.name ? -1 : 1); }
  var drawn = [];
  var treemap = byId('treemap');

  // Squarified layout: rows of rectangles along the shorter side, each row as long as
  // keeps its worst aspect ratio falling.
  function layout(items, x, y, w, h, place) {
    if (sizeBy !== 'lines') items = items.slice().sort(bySize);
    var total = 0;
    for (var i = 0; i < items.length; i++) total += area(items[i]);
    if (total <= 0 || w <= 0 || h <= 0) return;
    var scale = (w * h) / total;
    i = 0;
    while (i < items.length) {
      var side = Math.min(w, h);
      var sum = 0, min = Infinity, max = 0, worst = Infinity, j = i;
      while (j < items.length) {
        var a = area(items[j]) * scale;
        var s = sum + a, lo = Math.min(min, a), hi = Math.max(max, a);
        var ratio = Math.max((side * side * hi) / (s * s), (s * s) / (side * side * lo));
        if (j > i && ratio > worst) break;
        worst = ratio; sum = s; min = lo; max = hi; j++;
      }
      var thick = sum / side;
      var at = 0;
      for (var q = i; q < j; q++) {
        var len = area(items[q]) * scale / thick;
        if (w >= h) place(items[q], x, y + at, thick, len);
        else place(items[q], x + at, y, len, thick);
        at += len;
      }
      if (w >= h) { x += thick; w -= thick; } else { y += thick; h -= thick; }
      i = j;
    }
  }

  // Drawn on a canvas: a large tree has thousands of rectangles, and as elements their
  // style and layout alone took longer than everything else the page does.
  var canvas = el('canvas');
  treemap.appendChild(canvas);
  var LABEL = 15;

  function drawTreemap() {
    drawn = [];
    var W = treemap.clientWidth, H = treemap.clientHeight;
    var ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(W * ratio);
    canvas.height = Math.round(H * ratio);
    canvas.style.width = W + 'px';
    canvas.style.height = H + 'px';
    var ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, W, H);
    ctx.font = '11px system-ui, sans-serif';
    ctx.textBaseline = 'top';
    function place(node, x, y, w, h) {
      if (w < 1 || h < 1) return;
      drawn.push({ node: node, x: x, y: y, w: w, h: h });
      ctx.fillStyle = scoreColour(node.score);
      ctx.fillRect(x, y, w, h);
      ctx.strokeStyle = node.dir ? 'rgba(20, 24, 32, 0.55)' : 'rgba(255, 255, 255, 0.7)';
      ctx.lineWidth = 1;
      ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
      var labelled = w > 36 && h > 14;
      if (labelled) {
        ctx.save();
        ctx.beginPath();
        ctx.rect(x + 3, y, w - 6, h);
        ctx.clip();
        ctx.font = node.dir ? 'bold 11px system-ui, sans-serif' : '11px system-ui, sans-serif';
        ctx.fillStyle = '#fff';
        ctx.shadowColor = 'rgba(0, 0, 0, 0.6)';
        ctx.shadowBlur = 2;
        ctx.fillText(visible(node.name), x + 3, y + 2);
        ctx.restore();
      }
      // A folder shows what it holds while there is room to see it.
      if (node.dir && w > 8 && h > (labelled ? LABEL + 6 : 6)) {
        var top = labelled ? LABEL : 2;
        layout(node.children, x + 2, y + top, w - 4, h - top - 2, place);
      }
    }
    layout(view.children, 0, 0, W, H, place);
    treemap.dataset.drawn = String(drawn.length);
    treemap.dataset.view = view.path;
    if (window.performance && performance.mark) performance.mark('kavelo-treemap-drawn');
    drawBreadcrumb();
    drawTable();
  }

  // The deepest rectangle at a point of the canvas; children are drawn after their folder.
  function drawnAt(x, y) {
    for (var i = drawn.length - 1; i >= 0; i--) {
      var d = drawn[i];
      if (x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h) return d;
    }
    return null;
  }
  // Where a path is drawn, relative to the canvas: what a test clicks on.
  treemap.rectOf = function (path) {
    for (var i = 0; i < drawn.length; i++) {
      var d = drawn[i];
      if (d.node.path === path) return { x: d.x, y: d.y, w: d.w, h: d.h };
    }
    return null;
  };

  function zoom(node) {
    view = node;
    drawTreemap();
  }

  function pointed(event) {
    var box = canvas.getBoundingClientRect();
    return drawnAt(event.clientX - box.left, event.clientY - box.top);
  }
  canvas.addEventListener('click', function (event) {
    var hit = pointed(event);
    if (!hit) return;
    var node = hit.node;
    // The click goes to what it lies in one level below the current folder.
    while (node.parent && node.parent !== view) node = node.parent;
    if (node.dir) zoom(node);
    else showFindingsOf(node.path);
  });
  var hovered = null;
  canvas.addEventListener('mousemove', function (event) {
    var hit = pointed(event);
    var node = hit ? hit.node : null;
    if (node === hovered) return;
    hovered = node;
    canvas.title = node ? visible(node.path || node.name) + '\n' + formatInt(node.lines) + ' lines, score ' +
      node.score + ', ' + formatInt(node.total) + ' findings\n' + formatInt(node.tokens) + ' tokens, fits ' +
      smallestWindow(node.tokens) + (node.closure ? '; with what it imports: ' + formatInt(node.closure[1]) +
      ' tokens in ' + formatInt(node.closure[0]) + ' files' : '') : '';
  });

  function drawBreadcrumb() {
    var nav = byId('breadcrumb');
    nav.textContent = '';
    var chain = [];
    for (var n = view; n; n = n.parent) chain.unshift(n);
    chain.forEach(function (node, i) {
      if (i > 0) nav.appendChild(el('span', 'sep', '/'));
      var b = el('button', '', visible(node.name));
      b.type = 'button';
      if (node === view) b.setAttribute('aria-current', 'location');
      else b.addEventListener('click', function () { zoom(node); });
      nav.appendChild(b);
    });
  }

  ['lines', 'tokens'].forEach(function (mode) {
    var button = byId('size-' + mode);
    button.addEventListener('click', function () {
      sizeBy = mode;
      byId('size-lines').setAttribute('aria-pressed', String(mode === 'lines'));
      byId('size-tokens').setAttribute('aria-pressed', String(mode === 'tokens'));
      treemap.dataset.size = mode;
      drawTreemap();
    });
  });
  treemap.dataset.size = sizeBy;

  var resizeTimer = 0;
  window.addEventListener('resize', function () {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(drawTreemap, 150);
  });

  // ---- the table of folders and files ----
  var tableColumns = [
    { name: 'Path', key: function (n) { return n.path; }, text: true },
    { name: 'Kind', key: function (n) { return n.dir ? 'folder' : 'file'; }, text: true },
    { name: 'Lines', key: function (n) { return n.lines; } },
    { name: 'Score', key: function (n) { return n.score; } }
  ];
  severities.forEach(function (s, i) {
    tableColumns.push({ name: s, key: function (n) { return n.counts[i]; } });
  });
  var TOKENS = tableColumns.length;
  tableColumns.push({ name: 'Tokens', key: function (n) { return n.tokens; } });
  tableColumns.push({ name: 'Fits', key: function (n) { return n.tokens; } });
  // A file's import closure: itself and the tree's files it imports, transitively.
  tableColumns.push({ name: 'With imports', key: function (n) { return n.closure ? n.closure[1] : -1; } });
  var tableList = new VirtualList(byId('tree-table'), tableColumns.length);
  byId('tree-table').style.setProperty('--sev-columns', String(severities.length));
  var tableSort = { column: 2, descending: true };
  var tableRows = [];
  tableColumns.forEach(function (col, i) {
    var b = el('button', '', col.name);
    b.type = 'button';
    b.dataset.column = String(i);
    b.addEventListener('click', function () {
      if (tableSort.column === i) tableSort.descending = !tableSort.descending;
      else tableSort = { column: i, descending: !col.text };
      sortTable();
    });
    var cell = el('span', col.text ? '' : 'num');
    cell.appendChild(b);
    tableList.head.appendChild(cell);
  });

  function drawTable() {
    tableRows = [];
    var stack = view.children.slice().reverse();
    while (stack.length) {
      var n = stack.pop();
      tableRows.push(n);
      if (n.dir) for (var c = n.children.length - 1; c >= 0; c--) stack.push(n.children[c]);
    }
    sortTable();
  }

  function sortTable() {
    var col = tableColumns[tableSort.column];
    var sign = tableSort.descending ? -1 : 1;
    tableRows.sort(function (a, b) {
      var x = col.key(a), y = col.key(b);
      if (x < y) return -sign;
      if (x > y) return sign;
      return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
    });
    var heads = tableList.head.querySelectorAll('button');
    for (var h = 0; h < heads.length; h++) {
      var on = Number(heads[h].dataset.column) === tableSort.column;
      heads[h].parentNode.setAttribute('aria-sort', on ? (tableSort.descending ? 'descending' : 'ascending') : 'none');
      heads[h].textContent = tableColumns[h].name + (on ? (tableSort.descending ? ' \u25bc' : ' \u25b2') : '');
    }
    tableList.setCount(tableRows.length, function (row, i) {
      var n = tableRows[i];
      row.className = n.dir ? 'vrow dirrow' : 'vrow';
      var cells = row.children;
      cells[0].textContent = visible(n.dir ? n.path + '/' : n.path);
      cells[0].title = visible(n.path);
      cells[1].textContent = n.dir ? 'folder' : 'file';
      cells[2].textContent = formatInt(n.lines);
      cells[2].className = 'num';
      cells[3].textContent = String(n.score);
      cells[3].className = 'num ' + scoreClass(n.score);
      for (var s = 0; s < severities.length; s++) {
        cells[4 + s].textContent = formatInt(n.counts[s]);
        cells[4 + s].className = 'num';
      }
      // A count that misses files not counted says so.
      cells[TOKENS].textContent = n.uncounted === n.fileCount ? '' : formatInt(n.tokens) + (n.uncounted ? '+' : '');
      cells[TOKENS].className = 'num';
      cells[TOKENS + 1].textContent = n.uncounted ? '' : smallestWindow(n.tokens);
      cells[TOKENS + 1].className = 'num';
      cells[TOKENS + 2].textContent = n.closure ? formatInt(n.closure[1]) : '';
      cells[TOKENS + 2].title = n.closure ? formatInt(n.closure[0]) + ' files' : '';
      cells[TOKENS + 2].className = 'num';
    });
  }

  // ---- the findings ----
  var findingList = new VirtualList(byId('finding-list'), 4);
  ['Location', 'Severity', 'Rule', 'Message'].forEach(function (name) {
    findingList.head.appendChild(el('span', '', name));
  });
  findingList.head.style.gridTemplateColumns = 'minmax(160px, 2fr) 80px minmax(120px, 1fr) minmax(200px, 4fr)';
  var severityBoxes = [];
  var severityTotals = new Array(severities.length).fill(0);
  var ruleTotals = new Array(rules.length).fill(0);
  for (k = 0; k < findingCount; k++) {
    severityTotals[findings[k * FIELDS + 3]]++;
    ruleTotals[findings[k * FIELDS + 4]]++;
  }
  severities.forEach(function (s, i) {
    var label = el('label');
    var box = el('input', 'filter-severity');
    box.type = 'checkbox';
    box.checked = true;
    box.value = String(i);
    box.addEventListener('change', applyFilters);
    severityBoxes.push(box);
    label.appendChild(box);
    label.appendChild(document.createTextNode(' ' + visible(s) + ' (' + formatInt(severityTotals[i]) + ')'));
    byId('filter-severities').appendChild(label);
  });
  var ruleSelect = byId('filter-rule');
  var all = el('option', '', 'all rules (' + formatInt(findingCount) + ')');
  all.value = '';
  ruleSelect.appendChild(all);
  rules.map(function (r, i) { return i; })
    .sort(function (a, b) { return rules[a] < rules[b] ? -1 : rules[a] > rules[b] ? 1 : 0; })
    .forEach(function (i) {
      var o = el('option', '', visible(rules[i] || '(none)') + ' (' + formatInt(ruleTotals[i]) + ')');
      o.value = String(i);
      ruleSelect.appendChild(o);
    });
  ruleSelect.addEventListener('change', applyFilters);
  var pathInput = byId('filter-path');
  var pathTimer = 0;
  pathInput.addEventListener('input', function () {
    clearTimeout(pathTimer);
    pathTimer = setTimeout(applyFilters, 120);
  });
  byId('findings-all').textContent = formatInt(findingCount);

  var shown = new Int32Array(findingCount);
  var shownCount = 0;
  var lowerPaths = null;
  function applyFilters() {
    var wantSeverity = severityBoxes.map(function (b) { return b.checked; });
    var rule = ruleSelect.value === '' ? -1 : Number(ruleSelect.value);
    var text = pathInput.value.toLowerCase();
    // The path test is made once per file, not once per finding.
    var fileOk = null;
    if (text) {
      if (!lowerPaths) lowerPaths = data.files.map(function (p) { return p.toLowerCase(); });
      fileOk = lowerPaths.map(function (p) { return p.indexOf(text) !== -1; });
    }
    shownCount = 0;
    for (var i = 0; i < findingCount; i++) {
      var b = i * FIELDS;
      if (!wantSeverity[findings[b + 3]]) continue;
      if (rule >= 0 && findings[b + 4] !== rule) continue;
      if (fileOk && !fileOk[findings[b]]) continue;
      shown[shownCount++] = i;
    }
    byId('findings-shown').textContent = formatInt(shownCount);
    findingList.setCount(shownCount, fillFinding);
  }
  function fillFinding(row, i) {
    var b = shown[i] * FIELDS;
    var cells = row.children;
    // The path isolated on its own: a right-to-left one would otherwise carry the line
    // and column over to its other side.
    var file = visible(data.files[findings[b]]);
    cells[0].textContent = '';
    cells[0].appendChild(el('bdi', '', file));
    cells[0].appendChild(document.createTextNode(':' + findings[b + 1] + ':' + findings[b + 2]));
    cells[0].className = 'mono';
    cells[0].title = cells[0].textContent;
    cells[1].textContent = visible(severities[findings[b + 3]]);
    cells[2].textContent = visible(rules[findings[b + 4]]);
    cells[3].textContent = visible(messages[findings[b + 5]]);
    cells[3].title = cells[3].textContent;
  }
  function showFindingsOf(path) {
    pathInput.value = path;
    applyFilters();
    byId('findings').scrollIntoView();
  }

  // ---- the run ----
  function drawFacts() {
    var dl = byId('run-facts');
    var unscanned = data.unscanned;
    [['Finished', data.time], ['kavelo version', data.version], ['Folder', data.root],
     ['Files queued', formatInt(data.queued)], ['Files scanned', formatInt(fileNodes.length)],
     ['Files that could not be scanned', formatInt(unscanned.length)]].forEach(function (pair) {
      dl.appendChild(el('dt', '', pair[0]));
      var dd = el('dd', '', visible(pair[1]));
      dd.dataset.fact = pair[0];
      dl.appendChild(dd);
    });
    var list = byId('unscanned');
    if (!unscanned.length) list.appendChild(el('li', '', 'none'));
    unscanned.forEach(function (u) {
      var li = el('li');
      li.appendChild(el('span', 'path', visible(u[0])));
      li.appendChild(document.createTextNode(': '));
      li.appendChild(el('span', 'reason', visible(u[1])));
      list.appendChild(li);
    });
  }

  drawOverview();
  drawTreemap();
  applyFilters();
  drawFacts();
})();
