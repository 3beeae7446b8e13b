// Lint rules for the page: the recommended JavaScript and TypeScript sets, the rules of hooks,
// and no console output left behind in the page's own code.
import { readdirSync } from "node:fs";
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// A relative import that reaches into one of the `layers` (folders of src/).
function layerPattern(layers, message) {
  return { regex: `^(\\.\\.?/)+(.*/)?(${layers.join("|")})(/|$)`, message };
}

// Refuses, in `files`, an import that matches one of the `patterns`.
function restrict(files, ...patterns) {
  return { files: [files], rules: { "no-restricted-imports": ["error", { patterns }] } };
}

function layerRule(files, layers, message) {
  return restrict(files, layerPattern(layers, message));
}

// Each feature imports lib, styles and components, never app nor another feature: what two
// features share belongs in components or lib.
const features = readdirSync(`${import.meta.dirname}/src/features`, { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const featureRules = features.map((feature) => {
  const others = features.filter((other) => other !== feature);
  return restrict(
    `src/features/${feature}/**`,
    layerPattern(["app", "gallery"], "features import lib, styles and components, never app"),
    { regex: `^(\\.\\./)+(features/)?(${others.join("|")})(/|$)`, message: "a feature imports no other feature" },
  );
});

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
  // no feature imports another, and only the entry (main.tsx) imports app. Tests may import any
  // layer.
  layerRule("src/lib/**", ["components", "features", "app", "gallery"], "lib imports no other layer"),
  layerRule("src/components/**", ["features", "app", "gallery"], "components import only lib and styles"),
  ...featureRules,
  layerRule("src/gallery/**", ["app"], "nothing but the entry imports app"),
  {
    // The browser check is a Node script that drives Chromium.
    files: ["tests/e2e/**/*.mjs", "scripts/**/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
