/*
 * Holds the charting library's licence and the script that draws a report page's charts. The
 * script parses the JSON in the element "figures", turns times into hours since 1970
 * (1970-01-02T03:30 gives 27.5) and passes each chart to draw(), which skips a missing canvas and
 * records an error without stopping the other charts. It then counts the canvases with a
 * non-transparent pixel and writes the counts and errors to "self-check"; animation is off so that
 * the pixels are there by then. Both elements, window.strizhErrors and Chart.js must exist before
 * it runs.
 */
#include "shiftreport/ChartsScript.h"

namespace strizh::shiftreport {

// The licence asks for its notice to go with every copy of the library, so a page that embeds the
// library has to carry this text too. The raw string ends at the first closing parenthesis
// directly followed by a double quote, and an edit must not bring those two together; the script
// below ends only at its JS delimiter. A const at namespace scope is private to its file unless an
// earlier declaration makes it extern, so the header has to stay included above both definitions.
// Both are views of literals and stay valid for the whole run.
const std::string_view kChartJsLicence = R"(Chart.js 3.9.1, https://www.chartjs.org
Copyright 2014-2021 Chart.js Contributors

Permission is hereby granted, free of charge, to any person obtaining a copy of this software and
associated documentation files (the "Software"), to deal in the Software without restriction,
including without limitation the rights to use, copy, modify, merge, publish, distribute,
sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all copies or
substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT
NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES
OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN
CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.)";

// The time axis is a plain number axis in hours since 1970 of the station's wall clock: Chart.js
// needs a date library for a time axis, and the labels are made here, in Russian.
const std::string_view kDrawCharts = R"JS(
(function () {
  'use strict';
  var errors = window.strizhErrors;
  var charts = [];
  try {
    var figures = JSON.parse(document.getElementById('figures').textContent);
    var colours = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#7f7f7f',
                   '#bcbd22', '#17becf'];
    var number = new Intl.NumberFormat('ru-RU');
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    var hourOf = function (text) {
      var m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2})(?::(\d{2}))?)?/.exec(text || '');
      return m ? Date.UTC(+m[1], +m[2] - 1, +m[3], +(m[4] || 0), +(m[5] || 0)) / 3600000 : NaN;
    };
    var hourLabel = function (value) {
      var d = new Date(Math.round(value * 60) * 60000);
      return two(d.getUTCDate()) + '.' + two(d.getUTCMonth() + 1) + ' ' + two(d.getUTCHours()) + ':' +
             two(d.getUTCMinutes());
    };
    var percent = function (passed, failed) {
      return passed + failed > 0 ? Math.round(1000 * passed / (passed + failed)) / 10 : 0;
    };
    var unique = function (items) {
      return items.filter(function (item, i) { return items.indexOf(item) === i; });
    };
    Chart.defaults.font.family = 'DejaVu Sans, Arial, sans-serif';
    var draw = function (id, config) {
      var canvas = document.getElementById(id);
      if (!canvas) { return; }
      config.options = config.options || {};
      config.options.animation = false;
      config.options.responsive = true;
      config.options.maintainAspectRatio = false;
      config.options.locale = 'ru-RU';
      try {
        charts.push({canvas: canvas, chart: new Chart(canvas, config)});
      } catch (e) {
        errors.push(id + ': ' + e.message);
      }
    };

    // One time axis for the chips and for the database's absences.
    var times = figures.hours.map(function (h) { return hourOf(h.hour); })
      .concat(figures.hours.map(function (h) { return hourOf(h.hour) + 1; }));
    figures.outages.forEach(function (o) { times.push(hourOf(o.from)); if (o.to) { times.push(hourOf(o.to)); } });
    figures.replays.forEach(function (r) { times.push(hourOf(r.time)); });
    var first = Math.floor(Math.min.apply(null, times));
    var last = Math.ceil(Math.max.apply(null, times));
    // Ticks on whole hours, days or weeks of the station's clock, a dozen at most.
    var tickStep = [1, 2, 3, 4, 6, 12, 24, 48, 72, 168, 336, 720].find(function (step) {
      return (last - first) / step <= 12;
    }) || 720;
    var timeAxis = function () {
      return {type: 'linear', min: first, max: last, title: {display: true, text: 'время станции'},
              afterBuildTicks: function (axis) {
                var ticks = [];
                for (var t = Math.ceil(first / tickStep) * tickStep; t <= last; t += tickStep) { ticks.push({value: t}); }
                axis.ticks = ticks;
              },
              ticks: {callback: hourLabel, maxRotation: 0, autoSkip: false}};
    };

    // The same width for the value axes of the two time charts, so that their hours line up.
    var sameWidth = function (axis) { axis.width = 90; };

    var stations = unique(figures.hours.map(function (h) { return h.station; }));
    draw('chart-hours', {
      type: 'line',
      data: {datasets: stations.map(function (station, i) {
        var counts = {};
        figures.hours.forEach(function (h) {
          if (h.station === station) { counts[hourOf(h.hour)] = h.passed + h.failed; }
        });
        var points = [];
        // An hour without chips is a zero, not a line drawn across it.
        var step = last - first > 24 * 62 ? Infinity : 1;
        if (step === 1) {
          for (var hour = first; hour < last; ++hour) { points.push({x: hour + 0.5, y: counts[hour] || 0}); }
        } else {
          Object.keys(counts).sort(function (a, b) { return a - b; }).forEach(function (hour) {
            points.push({x: +hour + 0.5, y: counts[hour]});
          });
        }
        return {label: station, data: points, borderColor: colours[i % 10], backgroundColor: colours[i % 10],
                pointRadius: 2, tension: 0};
      })},
      options: {parsing: false, scales: {x: timeAxis(), y: {beginAtZero: true, afterFit: sameWidth, title: {display: true, text: 'микросхем в час'},
                ticks: {precision: 0}}},
                plugins: {tooltip: {callbacks: {title: function (items) {
                  return hourLabel(items[0].parsed.x - 0.5) + '–' + hourLabel(items[0].parsed.x + 0.5).slice(6);
                }}}}}
    });

    var outageStations = unique(figures.outages.map(function (o) { return o.station; })
      .concat(figures.replays.map(function (r) { return r.station; })));
    var outageSets = figures.outages.map(function (o) {
      var y = outageStations.indexOf(o.station);
      return {type: 'line', label: 'без базы данных', data: [{x: hourOf(o.from), y: y}, {x: o.to ? hourOf(o.to) : last, y: y}],
              borderColor: '#d62728', backgroundColor: '#d62728', borderWidth: 10, pointRadius: 0};
    });
    if (figures.replays.length > 0) {
      outageSets.push({type: 'scatter', label: 'дозапись из буфера', backgroundColor: '#1f77b4', pointRadius: 6,
                       data: figures.replays.map(function (r) {
                         return {x: hourOf(r.time), y: outageStations.indexOf(r.station), records: r.records};
                       })});
    }
    draw('chart-outages', {
      type: 'line',
      data: {datasets: outageSets},
      options: {parsing: false, scales: {x: timeAxis(), y: {type: 'linear', min: -0.5, max: outageStations.length - 0.5,
                reverse: true, afterFit: sameWidth,
                afterBuildTicks: function (axis) {
                  axis.ticks = outageStations.map(function (station, i) { return {value: i}; });
                },
                ticks: {autoSkip: false, callback: function (v) { return outageStations[v] || ''; }}}},
                plugins: {legend: {labels: {filter: function (item, data) {
                  return data.datasets.findIndex(function (d) { return d.label === item.text; }) === item.datasetIndex;
                }}},
                tooltip: {callbacks: {label: function (item) {
                  var station = outageStations[item.parsed.y] || '';
                  return item.raw.records !== undefined
                    ? station + ': из буфера записано ' + number.format(item.raw.records)
                    : station + ': без базы данных';
                }, title: function (items) { return hourLabel(items[0].parsed.x); }}}}}
    });

    var yieldChart = function (id, rows, label) {
      draw(id, {
        type: 'bar',
        data: {labels: rows.map(label), datasets: [{label: 'выход годных, %', backgroundColor: '#2ca02c',
               data: rows.map(function (r) { return percent(r.passed, r.failed); })}]},
        options: {scales: {y: {min: 0, max: 100, title: {display: true, text: '%'}}},
                  plugins: {legend: {display: false}, tooltip: {callbacks: {label: function (item) {
                    var r = rows[item.dataIndex];
                    return String(item.parsed.y).replace('.', ',') + ' % (годных ' + number.format(r.passed) + ' из ' +
                           number.format(r.passed + r.failed) + ')';
                  }}}}}
      });
    };
    yieldChart('chart-stations', figures.stations, function (r) { return r.station; });
    yieldChart('chart-adapters', figures.adapters, function (r) { return [r.station, r.adapter || '—']; });

    var failureStations = unique(figures.failures.map(function (f) { return f.station; }));
    var words = unique(figures.failures.map(function (f) { return f.words; }));
    draw('chart-failures', {
      type: 'bar',
      data: {labels: failureStations, datasets: words.map(function (w, i) {
        return {label: w, backgroundColor: colours[(i + 1) % 10], data: failureStations.map(function (s) {
          var found = figures.failures.filter(function (f) { return f.station === s && f.words === w; });
          return found.reduce(function (sum, f) { return sum + f.chips; }, 0);
        })};
      })},
      options: {scales: {x: {stacked: true}, y: {stacked: true, beginAtZero: true, ticks: {precision: 0},
                title: {display: true, text: 'микросхем'}}}}
    });

    draw('chart-serials', {
      type: 'bar',
      data: {labels: figures.serials.map(function (p) { return p.spec; }), datasets: [
        {label: 'выдано', backgroundColor: '#1f77b4', data: figures.serials.map(function (p) { return p.issued; })},
        {label: 'на годных', backgroundColor: '#2ca02c', data: figures.serials.map(function (p) { return p.used; })},
        {label: 'сожжено', backgroundColor: '#d62728', data: figures.serials.map(function (p) { return p.burned; })}
      ]},
      options: {scales: {y: {beginAtZero: true, ticks: {precision: 0}}}}
    });

    draw('chart-lots', {
      type: 'bar',
      data: {labels: figures.lots.map(function (l) { return l.name || l.identity.slice(0, 8); }),
             datasets: [{label: 'годных', backgroundColor: '#2ca02c', data: figures.lots.map(function (l) { return l.good; })}]},
      options: {plugins: {legend: {display: false}}, scales: {y: {beginAtZero: true, ticks: {precision: 0}}}}
    });
  } catch (e) {
    errors.push(e.message);
  }

  // Whether each chart put anything on its canvas, for whoever checks the file.
  var drawn = 0;
  charts.forEach(function (c) {
    try {
      var pixels = c.canvas.getContext('2d').getImageData(0, 0, c.canvas.width, c.canvas.height).data;
      for (var i = 3; i < pixels.length; i += 4) {
        if (pixels[i] !== 0) { ++drawn; return; }
      }
    } catch (e) {
      errors.push(e.message);
    }
  });
  var check = document.getElementById('self-check');
  check.setAttribute('data-charts', String(document.querySelectorAll('canvas').length));
  check.setAttribute('data-drawn', String(drawn));
  check.setAttribute('data-errors', String(errors.length));
  check.textContent = errors.join('\n');
})();
)JS";

} // namespace strizh::shiftreport
