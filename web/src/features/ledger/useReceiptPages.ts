// The records panel's state: the page and filter asked for, the last accepted ReceiptPage, the
// selected receipt and the outstanding load. Loads may overlap (one per keystroke of the filter);
// only the newest one's answer is taken and only the newest one ends the loading state.

import { useCallback, useEffect, useRef, useState } from 'react';
import { listReceipts } from '../../lib/commands';
import type { Receipt, ReceiptPage } from '../../lib/types';
import { lastPageOf, ledgerPageSize } from './ledgerModel';

export interface ReceiptPages {
  loaded: ReceiptPage;
  page: number;
  jumpText: string;
  filter: string;
  selected: Receipt | null;
  loading: boolean;
  // The error of a failed load while no page has been accepted yet: an unreadable ledger must
  // not look like an empty one. Later failures keep the loaded page and say nothing.
  firstLoadError: string | null;
  lastPage: number;
  setFilter(text: string): void;
  setJumpText(text: string): void;
  goToPage(n: number): void;
  select(receipt: Receipt): void;
}

const emptyPage: ReceiptPage = { items: [], total: 0, page: 1, pageSize: ledgerPageSize };

// The page and filter asked for, numbered: every change gets a new number, so a return to an
// earlier page and filter is a new request, not one that has already settled.
interface Asked {
  page: number;
  filter: string;
  serial: number;
}

export function useReceiptPages(): ReceiptPages {
  const [loaded, setLoaded] = useState<ReceiptPage>(emptyPage);
  const [asked, setAsked] = useState<Asked>({ page: 1, filter: '', serial: 0 });
  const { page, filter } = asked;
  const [jumpText, setJumpText] = useState('1');
  const [selected, setSelected] = useState<Receipt | null>(null);
  // Busy while the request for what is asked now has not settled.
  const [settledSerial, setSettledSerial] = useState(-1);
  const loading = settledSerial !== asked.serial;
  const [firstLoadError, setFirstLoadError] = useState<string | null>(null);
  const newestLoad = useRef(0);
  const accepted = useRef(false);

  const ask = useCallback((change: { page: number; filter?: string }) => {
    setAsked((before) => {
      const next = { page: change.page, filter: change.filter ?? before.filter };
      if (next.page === before.page && next.filter === before.filter) return before;
      return { ...next, serial: before.serial + 1 };
    });
  }, []);

  useEffect(() => {
    const { page, filter, serial } = asked;
    newestLoad.current = serial;
    listReceipts({ page, pageSize: ledgerPageSize, project: filter }).then(
      (answer) => {
        if (serial !== newestLoad.current) return;
        const last = lastPageOf(answer.total, answer.pageSize);
        if (page > last) {
          // Not shown: the change of page starts the load that is, and that one ends loading.
          ask({ page: last });
          setJumpText(String(last));
          return;
        }
        accepted.current = true;
        setFirstLoadError(null);
        setLoaded(answer);
        setSelected(
          (before) =>
            answer.items.find((item) => item.turnId === before?.turnId) ?? answer.items[0] ?? null,
        );
        setSettledSerial(serial);
      },
      (error: unknown) => {
        if (serial !== newestLoad.current) return;
        if (!accepted.current) setFirstLoadError(String(error));
        setSettledSerial(serial);
      },
    );
  }, [asked, ask]);

  const lastPage = lastPageOf(loaded.total, loaded.pageSize);

  const goToPage = useCallback(
    (n: number) => {
      const target = Math.min(Math.max(1, n), lastPage);
      ask({ page: target });
      setJumpText(String(target));
    },
    [lastPage, ask],
  );

  const setFilter = useCallback(
    (text: string) => {
      ask({ page: 1, filter: text });
      setJumpText('1');
    },
    [ask],
  );

  return {
    loaded,
    page,
    jumpText,
    filter,
    selected,
    loading,
    firstLoadError,
    lastPage,
    setFilter,
    setJumpText,
    goToPage,
    select: setSelected,
  };
}
