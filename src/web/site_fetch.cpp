#include "web/site_fetch.h"

#include "web/package_site.h"

namespace kestova {

QWebEngineScript siteFetchScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kestova-package-site-fetch"));
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"js((() => {
 const scheme = '%1:', marker = '%2', missing = '%3', unsatisfiable = '%4';
 if (location.protocol !== scheme) return;
 const fetchFromWeb = window.fetch;
 window.fetch = function fetch(input, init) {
  let request;
  try { request = new Request(input, init); } catch (error) { return Promise.reject(error); }
  if (new URL(request.url).protocol !== scheme) return fetchFromWeb.call(this, input, init);
  const head = request.method === 'HEAD', ranged = request.headers.has('Range');
  return new Promise((resolve, reject) => {
   const aborted = () => reject(new DOMException('The user aborted a request.', 'AbortError'));
   if (request.signal.aborted) return aborted();
   const xhr = new XMLHttpRequest();
   xhr.open(head ? 'GET' : request.method, request.url);
   xhr.responseType = 'arraybuffer';
   for (const [name, value] of request.headers) {
    try { xhr.setRequestHeader(name, value); } catch (error) {}
   }
   if (head && !ranged) xhr.setRequestHeader('Range', 'bytes=-1');
   xhr.setRequestHeader(marker, '1');
   xhr.onload = () => {
    let headers = new Headers(), status = xhr.status, statusText = xhr.statusText;
    for (const line of xhr.getAllResponseHeaders().split('\r\n')) {
     const colon = line.indexOf(':');
     if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
    }
    let length = xhr.response.byteLength;
    const type = headers.get('Content-Type') || '';
    if (type === missing) {
     headers = new Headers();
     status = 404;
     statusText = 'Not Found';
    } else if (type.startsWith(unsatisfiable)) {
     headers = new Headers({'Content-Range': 'bytes */' + type.slice(unsatisfiable.length)});
     status = 416;
     statusText = 'Range Not Satisfiable';
    } else if (head && !ranged) {
     const whole = /\/(\d+)$/.exec(headers.get('Content-Range') || '');
     if (whole) length = Number(whole[1]);
     headers.delete('Content-Range');
     status = 200;
     statusText = 'OK';
    }
    headers.set('Content-Length', String(length));
    const response = new Response(head || status === 404 || status === 416 ? null : xhr.response,
                                  {status, statusText, headers});
    const url = xhr.responseURL || request.url;
    Object.defineProperty(response, 'url', {value: url});
    if (url !== request.url) Object.defineProperty(response, 'redirected', {value: true});
    resolve(response);
   };
   xhr.onerror = () => reject(new TypeError('Failed to fetch'));
   xhr.onabort = aborted;
   request.signal.addEventListener('abort', () => xhr.abort());
   xhr.send();
  });
 };
})();)js")
                             .arg(packageSiteScheme, QLatin1String(siteFetchHeader),
                                  QLatin1String(missingFileType),
                                  QLatin1String(unsatisfiableRangeType)));
    return script;
}

} // namespace kestova
