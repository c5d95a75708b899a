// A tiny HTTP server for the shop's stock API.
const http = require("http");

const DEFAULT_PORT = 3000;
const PORT = Number(process.env.PORT) || DEFAULT_PORT;

function send(res, status, body) {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(body));
}

function route(req, res) {
  if (req.method === "GET" && req.url === "/health") {
    send(res, 200, { ok: true });
  } else if (req.method === "GET" && req.url === "/items") {
    send(res, 200, []);
  } else if (req.method === "POST" && req.url === "/items") {
    send(res, 201, { created: true });
  } else if (req.method === "DELETE" && req.url.startsWith("/items/")) {
    send(res, 204, null);
  } else if (req.method === "GET" || req.method === "HEAD") {
    send(res, 404, { error: "not found" });
  } else {
    send(res, 405, { error: "method not allowed" });
  }
}

http.createServer(route).listen(PORT, () => {
  console.log(`listening on ${PORT}`);
});
