// Runs watch.mjs under node with a fake pi handle and context described by a JSON file:
//   node watch-harness.mjs <watch.mjs> <context.json>
// The context holds "available" (models with provider, id, baseUrl; or "throws"), "model" (the
// current model or null), "scopedModels", "generated" (that many extra models, for long
// catalogues) and "answer" (what complete resolves to; absent: no complete at all). complete
// reports its arguments on standard error. watch.mjs ends the process itself.
import * as fs from "node:fs";

const [extensionPath, contextPath] = process.argv.slice(2);
const description = JSON.parse(fs.readFileSync(contextPath, "utf8"));
// Touch the stream as pi does, which makes descriptor 1 non-blocking on a pipe.
process.stdout.on("error", () => {});

const available = description.available === "throws" ? null : [...(description.available ?? [])];
for (let index = 0; index < (description.generated ?? 0); index++)
  available.push({ provider: "generated", id: `model-${index}-${"x".repeat(90)}`, baseUrl: "https://models.example/v1" });

const modelRegistry = {
  getAvailable() {
    if (available === null) throw new Error("registry touched");
    return available;
  },
};
if ("answer" in description) {
  modelRegistry.complete = async (model, context, options) => {
    process.stderr.write(JSON.stringify({ model, context, options }));
    return description.answer;
  };
}
const ctx = { modelRegistry, model: description.model ?? undefined, scopedModels: description.scopedModels };

const handlers = {};
const { default: extension } = await import(extensionPath);
extension({ on: (name, handler) => (handlers[name] = handler) });
await handlers.session_start({ type: "session_start" }, ctx);
process.stderr.write("watch.mjs returned without ending the process");
process.exit(9);
