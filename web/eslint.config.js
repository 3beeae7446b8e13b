// Lint rules for the page: the recommended JavaScript and TypeScript sets, the rules of hooks,
// and no console output left behind in the page's own code.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Refuses, in `files`, a relative import that reaches into one of the `layers` (folders of src/).
function layerRule(files, layers, message) {
  const regex = `^(\\.\\.?/)+(.*/)?(${layers.join("|")})(/|$)`;
  return { files: [files], rules: { "no-restricted-imports": ["error", { patterns: [{ regex, message }] }] } };
}

export default tseslint.config(
  { ignores: ["dist/", "dist-checks/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "no-console": "error",
    },
  },
  // The page's layers import one way: lib (no React) <- styles, components <- features <- app,
  // and only the entry (main.tsx) imports app. Tests may import any layer.
  layerRule("src/lib/**", ["components", "features", "app", "gallery"], "lib imports no other layer"),
  layerRule("src/components/**", ["features", "app", "gallery"], "components import only lib and styles"),
  layerRule("src/features/**", ["app", "gallery"], "features import lib, styles and components, never app"),
  layerRule("src/gallery/**", ["app"], "nothing but the entry imports app"),
  {
    // The browser check is a Node script that drives Chromium.
    files: ["tests/e2e/**/*.mjs", "scripts/**/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
