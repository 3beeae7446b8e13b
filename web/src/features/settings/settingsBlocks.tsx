// The building blocks of the settings sheet: categories, groups, plain blocks, switch blocks,
// segmented radio groups and list boxes. They render what they are given and report changes.
import type { ReactNode } from 'react';

export function SettingsCategory({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="settings-category" aria-labelledby={`settings-category-${id}`}>
      <h2 id={`settings-category-${id}`}>{title}</h2>
      <div className="settings-category__groups">{children}</div>
    </section>
  );
}

export function SettingsGroup({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="settings-group" aria-labelledby={`settings-group-${id}`}>
      <h3 id={`settings-group-${id}`}>{title}</h3>
      {children}
    </section>
  );
}

export interface SettingsBlockProps {
  title: string;
  description?: ReactNode;
  className?: string;
  // Below the description (notices).
  extra?: ReactNode;
  children?: ReactNode;
}

export function SettingsBlock({ title, description, className, extra, children }: SettingsBlockProps) {
  return (
    <div className={className ? `settings-block ${className}` : 'settings-block'}>
      <div className="settings-block__text">
        <h4>{title}</h4>
        {description !== undefined && <p>{description}</p>}
        {extra}
      </div>
      <div className="settings-block__control">{children}</div>
    </div>
  );
}

export interface ToggleBlockProps {
  title: string;
  description: string;
  checked: boolean;
  onChange(checked: boolean): void;
  disabled?: boolean;
  ariaLabel?: string;
  className?: string;
  extra?: ReactNode;
}

// The whole block is one label, so a click anywhere on it flips the switch.
export function ToggleBlock(props: ToggleBlockProps) {
  const classes = ['settings-block', 'toggle-block'];
  if (props.disabled) classes.push('is-disabled');
  if (props.className) classes.push(props.className);
  return (
    <label className={classes.join(' ')}>
      <span className="settings-block__text">
        <h4>{props.title}</h4>
        <p>{props.description}</p>
        {props.extra}
      </span>
      <span className="settings-block__control">
        <input
          type="checkbox"
          className="settings-switch"
          aria-label={props.ariaLabel ?? props.title}
          checked={props.checked}
          disabled={props.disabled}
          onChange={(e) => props.onChange(e.target.checked)}
        />
        <i aria-hidden="true" />
      </span>
    </label>
  );
}

export interface Choice {
  value: string;
  label: string;
}

export interface RadioOptionsProps {
  name: string;
  label: string;
  className: string;
  choices: readonly Choice[];
  value: string;
  onChange(value: string): void;
}

export function RadioOptions({ name, label, className, choices, value, onChange }: RadioOptionsProps) {
  return (
    <div className={className} role="radiogroup" aria-label={label}>
      {choices.map((choice) => (
        <label key={choice.value} className={choice.value === value ? 'is-selected' : undefined}>
          <input
            type="radio"
            name={name}
            value={choice.value}
            checked={choice.value === value}
            onChange={() => onChange(choice.value)}
          />
          <span>{choice.label}</span>
        </label>
      ))}
    </div>
  );
}

export interface ListBoxProps {
  label: string;
  choices: readonly Choice[];
  value: string;
  onChange(value: string): void;
}

export function ListBox({ label, choices, value, onChange }: ListBoxProps) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}
