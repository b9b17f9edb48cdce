#!/usr/bin/env python3
# A stand-in for the model behind the pinned `claude` in the tour's desktop run: on 127.0.0.1, it
# asks in every turn for one Bash command that Claude Code asks permission for, and says "done"
# once a tool result comes back. It writes its port to argv[1] and one line per request to argv[2]
# ("ask" or "result").
import http.server
import json
import sys

port_file, log_file = sys.argv[1], sys.argv[2]
command = "touch made-by-the-agent.txt"


def event(name, data):
    return f"event: {name}\ndata: {json.dumps(data)}\n\n"


def has_result(messages):
    return any(isinstance(m.get("content"), list) and any(b.get("type") == "tool_result" for b in m["content"])
               for m in messages if isinstance(m, dict))


class Model(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))) or b"{}")
        answered = has_result(body.get("messages", []))
        with open(log_file, "a") as log:
            log.write("result\n" if answered else "ask\n")
        stream = event("message_start", {"type": "message_start", "message": {
            "id": "msg_tour", "type": "message", "role": "assistant", "model": body.get("model", "test-model"),
            "content": [], "stop_reason": None, "stop_sequence": None,
            "usage": {"input_tokens": 5, "output_tokens": 1}}})
        if answered:
            block = {"type": "text", "text": ""}
            delta = {"type": "text_delta", "text": "done"}
        else:
            block = {"type": "tool_use", "id": "toolu_tour", "name": "Bash", "input": {}}
            delta = {"type": "input_json_delta",
                     "partial_json": json.dumps({"command": command, "description": "Make a file"})}
        stream += event("content_block_start", {"type": "content_block_start", "index": 0, "content_block": block})
        stream += event("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": delta})
        stream += event("content_block_stop", {"type": "content_block_stop", "index": 0})
        stream += event("message_delta", {"type": "message_delta", "usage": {"output_tokens": 5},
                                          "delta": {"stop_reason": "end_turn" if answered else "tool_use",
                                                    "stop_sequence": None}})
        stream += event("message_stop", {"type": "message_stop"})
        data = stream.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Model)
with open(port_file, "w") as out:
    out.write(str(server.server_address[1]))
server.serve_forever()
