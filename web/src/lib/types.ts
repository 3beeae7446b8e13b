// The records the page exchanges with the core, in their JSON form (camelCase keys; an absent
// optional value is null unless noted): the bridge's table declares them (./generated/records,
// written from ./bridge-contract.json). A receipt's optional cost fields are left out of the
// "receipt-created" payloads.
export type * from './generated/records';

export type Appearance = 'retro' | 'modern' | 'liquid';

// Records of the desktop shell's bridge.
export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface LogicalSize {
  width: number;
  height: number;
}
